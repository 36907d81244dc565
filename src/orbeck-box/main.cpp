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

#include <chrono>
#include <csignal>
#include <QCoreApplication>
#include <QDateTime>
#include <thread>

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
    SystemPacketSender sender;
    OrderFreshness freshness;
    // For tests only: a box clock that differs from the relay's, on one machine.
    const qint64 nClockShiftMs = qEnvironmentVariableIntValue("ORBECK_BOX_CLOCK_SHIFT_MS");
    MqttClient broker(config.broker, "orbeck-box-" + config.sn.toUtf8());
    broker.setWill({stateTopic, kStateOffline, 1, true});
    broker.setConnectedHandler([&] {
        // QoS 0, as the relay sends them: the broker keeps no order to hand over again later.
        if (!broker.subscribe(WakeTopic(config.sn), 0) ||
            !broker.publish({stateTopic, kStateOnline, 1, true}))
            LogLine(
                QStringLiteral("cannot subscribe to the orders or tell that the box is online"));
    });
    broker.setMessageHandler([&](const QByteArray& topic, const QByteArray& payload) {
        if (topic != WakeTopic(config.sn))
            return;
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
        if (!broker.publish({AckTopic(config.sn), EncodeWakeAck(ack), 1, false}))
            LogLine(QStringLiteral("order %1: cannot send the acknowledgement").arg(order->id));
    });
    if (!broker.start(strError)) {
        LogLine(strError);
        return 2;
    }
    LogLine(QStringLiteral("box %1 waking on port %2, %3")
                .arg(config.sn)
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
    LogLine(QStringLiteral("stopped"));
    return 0;
}
