// orbeck-relay: the power-on service. Takes the window's POST /pc/do_zelWakeup, passes the order
// to the box through the MQTT broker and answers SUCCESS once the box has sent the packets.

#include "mqtt/mqttclient.h"
#include "mqtt/readbackcheck.h"
#include "orbeck-relay/metricsserver.h"
#include "orbeck-relay/relaymetrics.h"
#include "orbeck-relay/relayserver.h"
#include "service/boxanswers.h"
#include "service/logline.h"
#include "service/pendingorders.h"
#include "service/pendingquestions.h"
#include "service/relayconfig.h"
#include "service/servicerun.h"
#include "service/statusmessages.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <chrono>
#include <memory>
#include <QDateTime>
#include <sys/resource.h>

namespace {

/// How long the check after each connection may take to come back before the relay says that it
/// may not send orders.
constexpr std::chrono::seconds kAccessCheckWait{10};
/// Every box's retained state, read only to count the boxes online for the metrics.
constexpr char kAnyStateTopic[] = "ambrel/box/+/state";

/// The relay's broker user without a relay's access rules.
void logRefusal(const QByteArray& topic, const QString& reason)
{
    // Anything else it subscribes to is its acknowledgement topic.
    LogLevel level = LogLevel::Warning;
    QString what;
    if (topic == kAnyStateTopic) {
        // Orders still work: only the count of boxes online is missing.
        what = QStringLiteral("may not read the boxes' states (broker: %1), so its metrics count "
                              "no box online");
    } else if (topic == kRelayCheckTopic) {
        what = QStringLiteral("may not read its check back (broker: %1), so it can't tell whether "
                              "it may send orders to the boxes");
    } else {
        level = LogLevel::Error;
        what = QStringLiteral("may not read the boxes' acknowledgements (broker: %1), so its "
                              "orders end in ERROR");
    }
    logLine(level, QStringLiteral("the relay %1; give its broker user the access rules of "
                                  "add-relay.sh")
                       .arg(what.arg(reason)));
}

/// Every connection holds a file: the soft limit goes up to what the hard limit (the unit's
/// LimitNOFILE) allows, and the connection limit follows it.
void raiseOpenFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

/// The power-on service: the broker connection, the HTTP server and the orders between them.
class Relay final
{
public:
    using Config = RelayConfig;
    static bool readConfig(const IniFile& file, RelayConfig& config, QString& error)
    {
        return readRelayConfig(file, config, error);
    }

    explicit Relay(const RelayConfig& config);
    Q_DISABLE_COPY_MOVE(Relay)

    int start(QString& error);
    QString readyLine() const;
    void stop();

private:
    bool dispatch(const QString& id, const QString& sn, const QString& mac, int port,
                  const QString& password);
    bool ask(const QString& id, const QString& sn, const QString& mac);

    const RelayConfig m_config;
    PendingOrders m_pending;
    PendingQuestions m_questions;
    /// Random per start: the boxes answer this relay's orders on a topic of this id, which no
    /// other relay reads; its checks are told by it from those of others on the same broker.
    const QString m_id = newOrderId().left(16);
    const QByteArray m_ackTopic;
    const QByteArray m_accessCheck;
    ReadBackCheck m_readCheck;
    MqttClient m_broker;
    RelayMetrics m_metrics;
    RelayServer m_server;
    /// Only when MetricsListen is set.
    std::unique_ptr<MetricsServer> m_metricsServer;
};

Relay::Relay(const RelayConfig& config)
    : m_config(config)
    , m_pending(config.ackTimeout)
    , m_questions(config.ackTimeout)
    , m_ackTopic(anyAckTopicFor(m_id))
    , m_accessCheck(R"({"check":"access","relay":")" + m_id.toLatin1() + R"("})")
    , m_readCheck(kAccessCheckWait,
                  [](const QList<int>&) {
                      // Orders go at QoS 0, which the broker does not answer at all: the check
                      // goes at QoS 1, so that only the broker's rules can keep it away.
                      logLine(LogLevel::Error,
                              QStringLiteral("the relay may not send orders to the boxes, so its "
                                             "orders end in ERROR, or may not read its check back "
                                             "(it did not come back within %1 s); give its broker "
                                             "user the access rules of add-relay.sh")
                                  .arg(kAccessCheckWait.count()));
                  })
    , m_broker(config.broker, "orbeck-relay-" + m_id.toLatin1())
    , m_server(config, m_pending, m_metrics,
               [this](const QString& id, const QString& sn, const QString& mac, int port,
                      const QString& password) { return dispatch(id, sn, mac, port, password); })
{
    // While the broker is away every press fails: trying every 2 s at most brings the relay back
    // within about 2 s of the broker's return, and one attempt every 2 s from each relay costs the
    // broker nothing. (Boxes, being many, keep the longer back-off.)
    m_broker.setReconnectCap(std::chrono::seconds(2));
    m_broker.setSubscriptionRefusedHandler([this](const QByteArray& topic, const QString& reason) {
        // The broker has said why the check can't come back.
        if (topic == kRelayCheckTopic)
            m_readCheck.settled(0);
        logRefusal(topic, reason);
    });
    m_broker.setConnectedHandler([this] {
        m_metrics.brokerConnected();
        m_readCheck.sent(1);
        // QoS 0: sessions are clean, so an ack lost with a connection is lost at QoS 1 too, and
        // the broker's extra round trip per ack would buy nothing.
        // Boxes of an earlier version answer every relay on the one topic without a reply id:
        // read there too, so that boxes and relays can be updated in either order. An answer
        // there still has to match an order of this relay, by SN and id.
        if (!m_broker.subscribe(m_ackTopic, 0) || !m_broker.subscribe(kEarlierAckTopic, 0) ||
            !m_broker.subscribe(kRelayCheckTopic, 1) ||
            !m_broker.publish({kRelayCheckTopic, m_accessCheck, 1, false}))
            logLine(LogLevel::Warning,
                    QStringLiteral("cannot subscribe to the boxes' acknowledgements"));
        // Every box's state is one more message per box at each connection: read only when
        // someone looks at the count.
        if (m_metricsServer && !m_broker.subscribe(kAnyStateTopic, 0))
            logLine(LogLevel::Warning, QStringLiteral("cannot subscribe to the boxes' states"));
    });
    m_broker.setMessageHandler([this](const QByteArray& topic, const QByteArray& payload) {
        m_metrics.countBrokerMessage();
        if (topic.endsWith("/state"))
            m_metrics.boxStateRead(topic, payload);
        else if (topic == kRelayCheckTopic) {
            if (payload == m_accessCheck)
                m_readCheck.settled(0);
        } else
            settleFromBox(m_pending, m_questions, topic, payload);
    });
    if (!config.metricsAddress.isEmpty())
        m_metricsServer =
            std::make_unique<MetricsServer>(config.metricsAddress, config.metricsPort, [this] {
                return m_metrics.render(m_broker.connected());
            });
    m_server.answerStatusQuestions(m_questions,
                                   [this](const QString& id, const QString& sn,
                                          const QString& mac) { return ask(id, sn, mac); });
}

int Relay::start(QString& error)
{
    // The server's thread reads and writes the broker's connection: an ack ends its request
    // without a hop between threads.
    // Before the broker, so that the first connection already reads the boxes' states.
    if (m_metricsServer && !m_metricsServer->start(error))
        return kExitFailed;
    if (!m_broker.startInLoop(error)) {
        m_metricsServer.reset();
        return kExitBadConfig;
    }
    raiseOpenFileLimit();
    m_server.shareLoopWith(m_broker);
    if (!m_server.start(error)) {
        m_broker.stop();
        m_metricsServer.reset();
        return kExitFailed;
    }
    return 0;
}

QString Relay::readyLine() const
{
    QString line =
        QStringLiteral("listening on %1:%2, acknowledgement within %3 ms, up to %4 connections")
            .arg(QString::fromLatin1(m_config.listenAddress))
            .arg(m_server.port())
            .arg(m_config.ackTimeout.count())
            .arg(m_server.connectionLimit());
    if (m_metricsServer)
        line += QStringLiteral(", metrics on %1:%2")
                    .arg(QString::fromLatin1(m_config.metricsAddress))
                    .arg(m_metricsServer->port());
    return line;
}

// Orders go at QoS 0: an order is worth sending once, while its request waits. At QoS 1 the MQTT
// library would send it again after a reconnect, long after its ERROR; the deadline it carries is
// the box's guard against any that still arrive late.
bool Relay::dispatch(const QString& id, const QString& sn, const QString& mac, int port,
                     const QString& password)
{
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const WakeOrder order{id,   mac,  nowMs,   nowMs + m_config.orderLife().count(),
                          m_id, port, password};
    return m_broker.publish({wakeTopic(sn), encodeWakeOrder(order), 0, false});
}

// As an order: at QoS 0, with the same deadline, so that no question is asked after its answer.
bool Relay::ask(const QString& id, const QString& sn, const QString& mac)
{
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const StatusQuestion question{id, mac, nowMs, nowMs + m_config.orderLife().count(), m_id};
    return m_broker.publish({statusTopic(sn), encodeWakeOrder(question), 0, false});
}

void Relay::stop()
{
    // No new connections; an order already sent may well be carried out, so its request waits
    // for the box's word or its time-out, as it would have without the stop.
    m_server.quiesce();
    if (!m_pending.waitUntilEmpty(m_config.ackTimeout + std::chrono::milliseconds(500)))
        logLine(LogLevel::Warning,
                QStringLiteral("%1 orders still waiting: answered ERROR").arg(m_pending.size()));
    m_pending.shutdown();
    // A question has nothing to carry out: those still waiting end at once.
    m_questions.shutdown();
    // Each ended order's answer still has to leave: the server goes once all have (a client
    // that reads nothing is given up at the idle time-out).
    if (!m_server.waitUntilAnswered(m_config.idleTimeout + std::chrono::seconds(1)))
        logLine(LogLevel::Warning,
                QStringLiteral("some answers could not be sent before the stop"));
    m_server.stop();
    m_broker.stop();
    if (m_metricsServer)
        m_metricsServer->stop();
}

} // namespace

int main(int argc, char* argv[])
{
    return runService<Relay>(argc, argv, "orbeck-relay", StringId::IDS_RELAY_DESCRIPTION);
}
