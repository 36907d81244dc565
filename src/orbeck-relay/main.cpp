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
    else if (topic == kAccessCheckTopic)
        what = QStringLiteral("may not send orders to the boxes");
    else
        what = QStringLiteral("may not send orders to box %1")
                   .arg(MaskedSn(QString::fromUtf8(topic.split('/').value(2))));
    LogLine(QStringLiteral("the relay %1 (broker: %2), so its orders end in ERROR; give its "
                           "broker user the access rules of add-relay.sh")
                .arg(what, reason));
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

    PendingOrders pending(config.ackTimeout);
    MqttClient broker(config.broker, "orbeck-relay-" + NewOrderId().left(16).toLatin1());
    // MQTT 5: the broker then says when it refuses an order or a subscription.
    broker.setMqtt5(true);
    broker.setSubscriptionRefusedHandler(logRefusal);
    broker.setPublishRefusedHandler(logRefusal);
    broker.setConnectedHandler([&broker] {
        if (!broker.subscribe(kAnyAckTopic, 1) ||
            !broker.publish({kAccessCheckTopic, kAccessCheck, 1, false}))
            LogLine(QStringLiteral("cannot subscribe to the boxes' acknowledgements"));
    });
    broker.setMessageHandler([&pending](const QByteArray& topic, const QByteArray& payload) {
        settleFromAck(pending, topic, payload);
    });
    if (!broker.start(strError)) {
        LogLine(strError);
        return 2;
    }

    RelayServer server(
        config, pending, [&broker](const QString& id, const QString& sn, const QString& mac) {
            return broker.publish({WakeTopic(sn), EncodeWakeOrder({id, mac}), 1, false});
        });
    if (!server.start(strError)) {
        LogLine(strError);
        return 1;
    }
    LogLine(QStringLiteral("listening on %1:%2, acknowledgement within %3 ms")
                .arg(QString::fromLatin1(config.listenAddress))
                .arg(server.port())
                .arg(config.ackTimeout.count()));

    const int nSignal = WaitForStopSignal();
    LogLine(QStringLiteral("stopping on %1")
                .arg(nSignal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    server.quiesce();
    // Parked requests get their ERROR before the server goes.
    pending.shutdown();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    broker.stop();
    LogLine(QStringLiteral("stopped"));
    return 0;
}
