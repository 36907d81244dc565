// orbeck-relay: the power-on service. Takes the window's POST /pc/do_zelWakeup, passes the order
// to the box through the MQTT broker and answers SUCCESS once the box has sent the packets.

#include "core/remote/configfile.h"
#include "core/remote/logline.h"
#include "core/remote/pendingorders.h"
#include "core/remote/programoptions.h"
#include "core/remote/relayconfig.h"
#include "core/remote/stopsignals.h"
#include "core/remote/topics.h"
#include "core/remote/wakemessages.h"
#include "mqtt/mqttclient.h"
#include "orbeck-relay/relayserver.h"

#include <chrono>
#include <csignal>
#include <QCoreApplication>
#include <QDateTime>
#include <sys/resource.h>
#include <thread>

namespace {

void settleFromAck(PendingOrders& pending, const QByteArray& topic, const QByteArray& payload)
{
    const QString sn = SnOfAckTopic(topic);
    const std::optional<WakeAck> ack = DecodeWakeAck(payload);
    if (sn.isEmpty() || !ack)
        return;
    const std::optional<MacAddress> mac = ParseMacAddress(ack->mac);
    // Several relays share the broker and each sees every ack; an ack for another relay's order
    // is simply not found here.
    if (mac && pending.settle(ack->id, sn, *mac, ack->bOk) && !ack->bOk)
        LogLine(QStringLiteral("box %1 sent nothing for %2: %3")
                    .arg(MaskedSn(sn), FormatMacAddress(*mac), WakeRefusalText(ack->why)));
}

/// Sent after each connection to an order topic that no box has (its name is no SN): whether the
/// broker takes it tells whether the relay may send orders at all.
constexpr char kAccessCheckTopic[] = "ambrel/box/access-check/wake";
constexpr char kAccessCheck[] = R"({"check":"access"})";

/// The relay's broker user without a relay's access rules: every order would end in ERROR.
void logRefusal(const QByteArray& topic, const QString& reason)
{
    QString what;
    if (topic == kAnyAckTopic)
        what = QStringLiteral("may not read the boxes' acknowledgements");
    else
        // Orders go at QoS 0, which the broker does not answer: only the check, sent at QoS 1
        // after each connection, can be refused in the broker's words.
        what = QStringLiteral("may not send orders to the boxes");
    LogLine(QStringLiteral("the relay %1 (broker: %2), so its orders end in ERROR; give its "
                           "broker user the access rules of add-relay.sh")
                .arg(what, reason));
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

} // namespace

int main(int argc, char* argv[])
{
    BlockStopSignals();
    SetLogName("orbeck-relay");
    QCoreApplication app(argc, argv);
    const QString strPath = ReadConfigOption(app, StringId::IDS_RELAY_DESCRIPTION);
    if (strPath.isEmpty())
        return 2;
    QString strError;
    const std::optional<IniFile> file = ReadConfigFile(strPath, strError);
    RelayConfig config;
    if (!file || !ReadRelayConfig(*file, config, strError)) {
        LogLine(strError);
        return 2;
    }

    raiseOpenFileLimit();
    PendingOrders pending(config.ackTimeout);
    MqttClient broker(config.broker, "orbeck-relay-" + NewOrderId().left(16).toLatin1());
    // While the broker is away every press fails: trying every 2 s at most brings the relay back
    // within about 2 s of the broker's return, and one attempt every 2 s from each relay costs the
    // broker nothing. (Boxes, being many, keep the longer back-off.)
    broker.setReconnectCap(std::chrono::seconds(2));
    // MQTT 5: the broker then says when it refuses an order or a subscription.
    broker.setMqtt5(true);
    broker.setSubscriptionRefusedHandler(logRefusal);
    broker.setPublishRefusedHandler(logRefusal);
    broker.setConnectedHandler([&broker] {
        // QoS 0: sessions are clean, so an ack lost with a connection is lost at QoS 1 too, and
        // the broker's extra round trip per ack would buy nothing.
        if (!broker.subscribe(kAnyAckTopic, 0) ||
            !broker.publish({kAccessCheckTopic, kAccessCheck, 1, false}))
            LogLine(QStringLiteral("cannot subscribe to the boxes' acknowledgements"));
    });
    broker.setMessageHandler([&pending](const QByteArray& topic, const QByteArray& payload) {
        settleFromAck(pending, topic, payload);
    });
    // The server's thread reads and writes the broker's connection: an ack ends its request
    // without a hop between threads.
    if (!broker.startInLoop(strError)) {
        LogLine(strError);
        return 2;
    }

    // Orders go at QoS 0: an order is worth sending once, while its request waits. At QoS 1 the
    // MQTT library would send it again after a reconnect, long after its ERROR; the deadline it
    // carries is the box's guard against any that still arrive late.
    const qint64 nLifeMs = config.orderLife().count();
    RelayServer server(
        config, pending,
        [&broker, nLifeMs](const QString& id, const QString& sn, const QString& mac) {
            const qint64 nNowMs = QDateTime::currentMSecsSinceEpoch();
            const WakeOrder order{id, mac, nNowMs, nNowMs + nLifeMs};
            return broker.publish({WakeTopic(sn), EncodeWakeOrder(order), 0, false});
        });
    server.shareLoopWith(broker);
    if (!server.start(strError)) {
        LogLine(strError);
        return 1;
    }
    LogLine(QStringLiteral("listening on %1:%2, acknowledgement within %3 ms, up to %4 connections")
                .arg(QString::fromLatin1(config.listenAddress))
                .arg(server.port())
                .arg(config.ackTimeout.count())
                .arg(server.connectionLimit()));

    const int nSignal = WaitForStopSignal();
    LogLine(QStringLiteral("stopping on %1")
                .arg(nSignal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    // No new connections; an order already sent may well be carried out, so its request waits
    // for the box's word or its time-out, as it would have without the stop.
    server.quiesce();
    if (!pending.waitUntilEmpty(config.ackTimeout + std::chrono::milliseconds(500)))
        LogLine(QStringLiteral("%1 orders still waiting: answered ERROR").arg(pending.size()));
    pending.shutdown();
    // Time for the last answers to leave before the server goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    broker.stop();
    LogLine(QStringLiteral("stopped"));
    return 0;
}
