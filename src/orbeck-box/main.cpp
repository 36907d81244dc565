// orbeck-box: the power-on box on the home LAN. Keeps one outgoing connection to the broker, so
// that nothing at home listens, and turns each order for its SN into magic packets.

#include "core/remote/boxconfig.h"
#include "core/remote/configfile.h"
#include "core/remote/logline.h"
#include "core/remote/orderfreshness.h"
#include "core/remote/programoptions.h"
#include "core/remote/stopsignals.h"
#include "core/remote/topics.h"
#include "core/wake/wakenetwork.h"
#include "mqtt/mqttclient.h"
#include "orbeck-box/carryout.h"
#include "orbeck-box/orderreadcheck.h"
#include "orbeck-box/reconnectwatch.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <QCoreApplication>
#include <QDateTime>
#include <thread>

namespace {

/// Sent to the box's own order and ack topics after every connection: whether the broker takes
/// it, and whether it comes back as an order, tells whether the broker lets this box do its work.
/// Neither box nor relay reads it as an order or an ack (it has no id).
constexpr char kAccessCheck[] = R"({"check":"access"})";
/// How long the check may take to come back before the box says that it can't read its orders.
constexpr std::chrono::seconds kAccessCheckWait{10};

/// What a broker that refuses the box's topics means for its orders.
QString refusalLine(const QString& sn, const QByteArray& topic, const QString& reason)
{
    QString what;
    if (topic == WakeTopic(sn))
        what = QStringLiteral("may not send the check to its order topic, so it can't tell "
                              "whether it may read its orders");
    else if (topic == AckTopic(sn))
        what = QStringLiteral("may not send acknowledgements, so the relay answers ERROR to every "
                              "order");
    else if (topic == StateTopic(sn))
        what = QStringLiteral("may not tell that it is online");
    else
        what = QStringLiteral("was refused a topic");
    return QStringLiteral("box %1 %2 (broker: %3); give its broker user the access rules of "
                          "add-box.sh")
        .arg(MaskedSn(sn), what, reason);
}

} // namespace

int main(int argc, char* argv[])
{
    BlockStopSignals();
    SetLogName("orbeck-box");
    QCoreApplication app(argc, argv);
    const QString strPath = ReadConfigOption(app, StringId::IDS_BOX_DESCRIPTION);
    if (strPath.isEmpty())
        return 2;
    QString strError;
    const std::optional<IniFile> file = ReadConfigFile(strPath, strError);
    BoxConfig config;
    if (!file || !ReadBoxConfig(*file, config, strError)) {
        LogLine(strError);
        return 2;
    }

    const QByteArray stateTopic = StateTopic(config.sn);
    // Each send's own diagnostics would only repeat what the order's log line says.
    FILE* pNull = std::fopen("/dev/null", "w");
    SystemPacketSender sender(pNull ? SendDiagnostics{pNull, pNull} : SendDiagnostics{});
    OrderReadCheck readCheck(kAccessCheckWait, [&config] {
        LogLine(QStringLiteral("box %1 may not read its orders, so none will arrive (its check did "
                               "not come back within %2 s); give its broker user the access "
                               "rules of add-box.sh")
                    .arg(MaskedSn(config.sn))
                    .arg(kAccessCheckWait.count()));
    });
    ReconnectWatch reconnects;
    OrderFreshness freshness;
    // For tests only: a box clock that differs from the relay's, on one machine.
    const qint64 nClockShiftMs = qEnvironmentVariableIntValue("ORBECK_BOX_CLOCK_SHIFT_MS");
    MqttClient broker(config.broker, "orbeck-box-" + config.sn.toUtf8());
    // MQTT 5: the broker then says when it refuses a message of the box.
    broker.setMqtt5(true);
    broker.setUserShownInLog(MaskedSn(config.sn));
    broker.setWill({stateTopic, kStateOffline, 1, true});
    const auto logRefusal = [&](const QByteArray& topic, const QString& reason) {
        if (topic == WakeTopic(config.sn))
            readCheck.settled();
        LogLine(refusalLine(config.sn, topic, reason));
    };
    broker.setSubscriptionRefusedHandler(logRefusal);
    broker.setPublishRefusedHandler(logRefusal);
    broker.setConnectedHandler([&] {
        if (reconnects.connected(ReconnectWatch::Clock::now()))
            LogLine(QStringLiteral("box %1 connected to the broker %2 times within a minute: "
                                   "another client with its identity, such as a second box with "
                                   "the same SN, may be taking its connection over")
                        .arg(MaskedSn(config.sn))
                        .arg(reconnects.recent() + 1));
        readCheck.sent();
        // QoS 0, as the relay sends them: the broker keeps no order to hand over again later.
        if (!broker.subscribe(WakeTopic(config.sn), 0) ||
            !broker.publish({stateTopic, kStateOnline, 1, true}) ||
            !broker.publish({WakeTopic(config.sn), kAccessCheck, 1, false}) ||
            !broker.publish({AckTopic(config.sn), kAccessCheck, 1, false}))
            LogLine(
                QStringLiteral("cannot subscribe to the orders or tell that the box is online"));
    });
    broker.setMessageHandler([&](const QByteArray& topic, const QByteArray& payload) {
        if (topic != WakeTopic(config.sn))
            return;
        if (payload == kAccessCheck) {
            readCheck.settled();
            return;
        }
        const std::optional<WakeOrder> order = DecodeWakeOrder(payload);
        if (!order) {
            LogLine(QStringLiteral("an order that is not one was passed over"));
            return;
        }
        const qint64 nArrivedMs = QDateTime::currentMSecsSinceEpoch() + nClockShiftMs;
        const OrderFreshness::Verdict verdict =
            freshness.judge(order->nIssuedMs, order->nExpiresMs, nArrivedMs);
        QString strLine;
        WakeAck ack{order->id, order->mac, false};
        if (verdict.bFresh) {
            ack = CarryOutOrder(*order, config, sender, strLine);
        } else {
            // Its request has had its answer, or is about to: waking now would be a wake after
            // ERROR. The refusal still goes back, to end a request that waits.
            strLine = QStringLiteral("order %1: came %2 ms late, nothing sent")
                          .arg(order->id)
                          .arg(verdict.nLateMs);
            if (verdict.nClockAheadMs > OrderFreshness::kDefaultAheadAllowance.count())
                strLine += QStringLiteral("; this clock seems %1 ms ahead of the relay's: check "
                                          "NTP")
                               .arg(verdict.nClockAheadMs);
        }
        LogLine(strLine);
        // QoS 0, as the relay reads them: with clean sessions an ack lost with a connection is
        // lost at QoS 1 too. (A broker that refuses acks is found by the check after connecting.)
        if (!broker.publish({AckTopic(config.sn), EncodeWakeAck(ack), 0, false}))
            LogLine(QStringLiteral("order %1: cannot send the acknowledgement").arg(order->id));
    });
    if (!broker.start(strError)) {
        LogLine(strError);
        return 2;
    }
    LogLine(QStringLiteral("box %1 waking on port %2, %3")
                .arg(MaskedSn(config.sn))
                .arg(config.nWakePort)
                .arg(config.allowedMacs.isEmpty()
                         ? QStringLiteral("any MAC")
                         : QStringLiteral("%1 allowed MACs").arg(config.allowedMacs.size())));

    const int nSignal = WaitForStopSignal();
    LogLine(QStringLiteral("stopping on %1")
                .arg(nSignal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT")));
    // A goodbye sends no last will: say offline first.
    broker.publish({stateTopic, kStateOffline, 1, true});
    broker.stop();
    if (pNull)
        std::fclose(pNull);
    LogLine(QStringLiteral("stopped"));
    return 0;
}
