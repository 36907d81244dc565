// orbeck-box: the power-on box on the home LAN. Keeps one outgoing connection to the broker, so
// that nothing at home listens, and turns each order for its SN into magic packets.

#include "base/localaddresscache.h"
#include "base/packetoutlet.h"
#include "mqtt/mqttclient.h"
#include "mqtt/readbackcheck.h"
#include "orbeck-box/boxloop.h"
#include "orbeck-box/carryout.h"
#include "orbeck-box/computercheck.h"
#include "orbeck-box/reconnectwatch.h"
#include "service/boxconfig.h"
#include "service/logline.h"
#include "service/orderfreshness.h"
#include "service/recentorders.h"
#include "service/servicerun.h"
#include "service/statusdesk.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <chrono>
#include <cstring>
#include <QDateTime>

namespace {

/// How long the checks may take to come back before the box says what they tell.
constexpr std::chrono::seconds kAccessCheckWait{10};

/// The box's checks after each connection, in the order they go out: each is sent to a topic the
/// box needs to write, and comes back if it may also read it.
enum Check
{
    OrdersCheck,
    AcksCheck,
    StateCheck,
    kChecks
};

/// What a check that did not come back means: the broker let the box send it or read it, not
/// both (Mosquitto says neither).
QString silenceLine(const QString& sn, int check)
{
    QString what;
    switch (check) {
    case OrdersCheck:
        what = QStringLiteral("may not send the check to its order topic, or box %1 may not read "
                              "its orders, so none will arrive")
                   .arg(maskedSn(sn));
        break;
    case AcksCheck:
        what = QStringLiteral("may not send acknowledgements, so the relay answers ERROR to every "
                              "order, or may not read its check of them back");
        break;
    default:
        what = QStringLiteral("may not tell that it is online, or may not read its state back");
        break;
    }
    return QStringLiteral("box %1 %2 (its check did not come back within %3 s); give its broker "
                          "user the access rules of add-box.sh")
        .arg(maskedSn(sn), what)
        .arg(kAccessCheckWait.count());
}

/// What a broker that refuses to let the box read a topic means for its orders.
QString refusalLine(const QString& sn, const QByteArray& topic, const QString& reason)
{
    QString what;
    if (topic == wakeTopic(sn))
        what = QStringLiteral("may not read its orders, so none will arrive");
    else if (topic == statusTopic(sn))
        what = QStringLiteral("may not read status questions, so the relay answers them ERROR");
    else if (topic == ackCheckTopic(sn))
        what = QStringLiteral("may not read its check of acknowledgements back, so it can't tell "
                              "whether it may send them");
    else if (topic == stateTopic(sn))
        what = QStringLiteral("may not read its state back, so it can't tell whether it may say "
                              "that it is online");
    else
        what = QStringLiteral("was refused a topic");
    return QStringLiteral("box %1 %2 (broker: %3); give its broker user the access rules of "
                          "add-box.sh")
        .arg(maskedSn(sn), what, reason);
}

/// The power-on box: one connection to the broker, and magic packets for the orders on it.
class Box final
{
public:
    using Config = BoxConfig;
    static bool readConfig(const IniFile& file, BoxConfig& config, QString& error)
    {
        return readBoxConfig(file, config, error);
    }

    explicit Box(const BoxConfig& config);
    Q_DISABLE_COPY_MOVE(Box)

    int start(QString& error);
    QString readyLine() const;
    void stop();

private:
    void connected();
    void orderArrived(const QByteArray& payload);
    void statusQuestionArrived(const QByteArray& payload);

    const BoxConfig m_config;
    const QByteArray m_stateTopic;
    /// Read by the loop as the kernel tells of changes, not asked for at each order.
    LocalAddressCache m_addresses;
    CachedAddressOutlet m_outlet;
    ReadBackCheck m_readCheck;
    ReconnectWatch m_reconnects;
    OrderFreshness m_freshness;
    /// Touched only by the loop's thread, which reads the orders.
    RecentOrders m_recentOrders;
    /// For tests only: a box clock that differs from the relay's, on one machine.
    const qint64 m_clockShiftMs;
    ComputerCheck m_computers;
    MqttClient m_broker;
    /// After the broker: it ends before the connection it drives.
    BoxLoop m_loop;
    /// After the loop: it answers through it, and goes first.
    StatusDesk m_statusDesk;
};

Box::Box(const BoxConfig& config)
    : m_config(config)
    , m_stateTopic(stateTopic(config.sn))
    // Each send's own diagnostics would only repeat what the order's log line says.
    , m_outlet(m_addresses, SendDiagnostics{nullptr, nullptr})
    , m_readCheck(kAccessCheckWait,
                  [this](const QList<int>& silent) {
                      for (const int check : silent)
                          logLine(LogLevel::Error, silenceLine(m_config.sn, check));
                  })
    , m_clockShiftMs(qEnvironmentVariableIntValue("ORBECK_BOX_CLOCK_SHIFT_MS"))
    // A part no other box can guess: a broker that can't take the user as the client id (NATS)
    // would otherwise let any box push this one off by connecting under its id.
    , m_broker(config.broker,
               "orbeck-box-" + config.sn.toUtf8() + '-' + newOrderId().left(16).toLatin1())
    , m_loop(m_broker, m_addresses)
    , m_statusDesk(
          config, [this](const QList<MacAddress>& macs) { return m_computers.check(macs); },
          [this](const StatusAnswer& answer) {
              // The probe's thread hands the answer to the loop, which alone writes to the broker.
              m_loop.post([this, answer] {
                  // QoS 0, as the acks go.
                  m_broker.publish({ackTopic(m_config.sn, answer.replyTo),
                                    encodeStatusAnswer(answer), 0, false});
              });
          })
{
    m_broker.setUserShownInLog(maskedSn(config.sn));
    m_broker.setWill({m_stateTopic, kStateOffline, 1, true});
    // A broker that refuses a subscription has told why its check can't come back.
    m_broker.setSubscriptionRefusedHandler([this](const QByteArray& topic, const QString& reason) {
        if (topic == wakeTopic(m_config.sn))
            m_readCheck.settled(OrdersCheck);
        else if (topic == ackCheckTopic(m_config.sn))
            m_readCheck.settled(AcksCheck);
        else if (topic == m_stateTopic)
            m_readCheck.settled(StateCheck);
        logLine(LogLevel::Error, refusalLine(m_config.sn, topic, reason));
    });
    m_broker.setConnectedHandler([this] { connected(); });
    m_broker.setMessageHandler([this](const QByteArray& topic, const QByteArray& payload) {
        if (topic == wakeTopic(m_config.sn))
            orderArrived(payload);
        else if (topic == statusTopic(m_config.sn))
            statusQuestionArrived(payload);
        else if (payload == kAccessCheck)
            m_readCheck.settled(topic == m_stateTopic ? StateCheck : AcksCheck);
    });
}

int Box::start(QString& error)
{
    QString arpError;
    if (!m_computers.canAskByArp(&arpError))
        logLine(
            LogLevel::Warning,
            QStringLiteral("cannot send ARP requests of its own (%1): a computer that goes away "
                           "reads online until the kernel forgets it, up to about a minute; "
                           "the box needs CAP_NET_RAW")
                .arg(arpError));
    if (int errorNumber = 0; !m_addresses.open(errorNumber)) {
        error = QStringLiteral("cannot follow this machine's addresses: ") +
                QString::fromLocal8Bit(std::strerror(errorNumber));
        return kExitFailed;
    }
    if (!m_broker.startInLoop(error))
        return kExitBadConfig;
    if (!m_loop.start(error)) {
        m_broker.stop();
        return kExitFailed;
    }
    return 0;
}

QString Box::readyLine() const
{
    return QStringLiteral("box %1 waking on port %2, %3")
        .arg(maskedSn(m_config.sn))
        .arg(m_config.wakePort)
        .arg(m_config.allowedMacs.isEmpty()
                 ? QStringLiteral("any MAC")
                 : QStringLiteral("%1 allowed MACs").arg(m_config.allowedMacs.size()));
}

void Box::stop()
{
    m_loop.stop();
    // A goodbye sends no last will: say offline first.
    m_broker.publish({m_stateTopic, kStateOffline, 1, true});
    m_broker.stop();
}

void Box::connected()
{
    if (m_reconnects.connected(ReconnectWatch::Clock::now()))
        logLine(LogLevel::Warning,
                QStringLiteral("box %1 connected to the broker %2 times within a minute: another "
                               "client with its identity, such as a second box with the same SN, "
                               "may be taking its connection over")
                    .arg(maskedSn(m_config.sn))
                    .arg(m_reconnects.recent() + 1));
    m_readCheck.sent(kChecks);
    // Orders at QoS 0, as the relay sends them: the broker keeps no order to hand over again
    // later. The checks go at QoS 1, so that only the broker's rules can keep them away; the one
    // on the state topic goes before the state, so that a relay that counts the boxes online
    // reads "online" last.
    if (!m_broker.subscribe(wakeTopic(m_config.sn), 0) ||
        !m_broker.subscribe(statusTopic(m_config.sn), 0) ||
        !m_broker.subscribe(ackCheckTopic(m_config.sn), 1) ||
        !m_broker.subscribe(m_stateTopic, 1) ||
        !m_broker.publish({wakeTopic(m_config.sn), kAccessCheck, 1, false}) ||
        !m_broker.publish({ackCheckTopic(m_config.sn), kAccessCheck, 1, false}) ||
        !m_broker.publish({m_stateTopic, kAccessCheck, 1, false}) ||
        !m_broker.publish({m_stateTopic, kStateOnline, 1, true}))
        logLine(LogLevel::Warning,
                QStringLiteral("cannot subscribe to the orders or tell that the box is online"));
}

void Box::orderArrived(const QByteArray& payload)
{
    if (payload == kAccessCheck) {
        m_readCheck.settled(OrdersCheck);
        return;
    }
    const std::optional<WakeOrder> order = decodeWakeOrder(payload);
    if (!order) {
        logLine(LogLevel::Warning, QStringLiteral("an order that is not one was passed over"));
        return;
    }
    const QByteArray answerTopic = ackTopic(m_config.sn, order->replyTo);
    const RecentOrders::Clock::time_point now = RecentOrders::Clock::now();
    if (const std::optional<WakeAck> earlier = m_recentOrders.find(order->id, now)) {
        // Handed over twice: the packets went out, or not, the first time; the answer may have
        // been lost, so it goes again.
        logLine(LogLevel::Warning,
                QStringLiteral("order %1: came again, not carried out again").arg(order->id));
        m_broker.publish({answerTopic, encodeWakeAck(*earlier), 0, false});
        return;
    }
    const qint64 arrivedMs = QDateTime::currentMSecsSinceEpoch() + m_clockShiftMs;
    const OrderFreshness::Verdict verdict =
        m_freshness.judge(order->issuedMs, order->expiresMs, arrivedMs);
    QString line;
    WakeAck ack{order->id, order->mac, false};
    LogLevel level = LogLevel::Info;
    if (verdict.fresh) {
        ack = carryOutOrder(*order, m_config, m_outlet, line);
    } else {
        // Its request has had its answer, or is about to: waking now would be a wake after
        // ERROR. The refusal still goes back, to end a request that waits.
        level = LogLevel::Warning;
        line = QStringLiteral("order %1: came %2 ms late, nothing sent")
                   .arg(order->id)
                   .arg(verdict.lateMs);
        if (verdict.clockAheadMs > OrderFreshness::kDefaultAheadAllowance.count())
            line += QStringLiteral("; this clock seems %1 ms ahead of the relay's: check NTP")
                        .arg(verdict.clockAheadMs);
    }
    logLine(level, line);
    // QoS 0, as the relay reads them: with clean sessions an ack lost with a connection is
    // lost at QoS 1 too. (A broker that drops acks is found by the check after connecting.)
    m_recentOrders.remember(ack, now);
    if (!m_broker.publish({answerTopic, encodeWakeAck(ack), 0, false}))
        logLine(LogLevel::Warning,
                QStringLiteral("order %1: cannot send the acknowledgement").arg(order->id));
}

void Box::statusQuestionArrived(const QByteArray& payload)
{
    if (const std::optional<StatusQuestion> question = decodeWakeOrder(payload))
        m_statusDesk.ask(*question, QDateTime::currentMSecsSinceEpoch() + m_clockShiftMs);
    else
        logLine(LogLevel::Warning,
                QStringLiteral("a status question that is not one was passed over"));
}

} // namespace

int main(int argc, char* argv[])
{
    return runService<Box>(argc, argv, "orbeck-box", StringId::IDS_BOX_DESCRIPTION);
}
