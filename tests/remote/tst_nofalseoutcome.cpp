#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <mutex>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

// No answer says other than what the box did: an order that reaches the box twice is carried
// out once, and an order that can't reach the broker is answered ERROR at once, never sent later.
class TestNoFalseOutcome : public QObject
{
    Q_OBJECT
private slots:
    void repeatedOrderIsCarriedOutOnce();
    void noBrokerIsErrorAtOnce();
};

namespace {

constexpr char kMac[] = "00-11-22-33-44-55";

} // namespace

// As a broker that hands an order over twice, or a relay that sends it once more after a
// reconnect, would: the same order three times. One packet; each time the same answer.
void TestNoFalseOutcome::repeatedOrderIsCarriedOutOnce()
{
    std::unique_ptr<RemoteRoadLab> lab;
    ORBECK_REMOTE_ROAD_LAB(lab);
    const std::unique_ptr<NetnsProcess> box = lab->startBox();
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);

    BrokerConfig relayConfig;
    relayConfig.host = RemoteRoadLab::kRelayHost;
    relayConfig.user = "orbeck-relay";
    relayConfig.password = lab->password("orbeck-relay");
    MqttClient relay(relayConfig, "test-repeating-relay");
    const QString replyTo = QStringLiteral("repeating-relay");
    std::mutex mutex;
    QList<QByteArray> acks;
    std::atomic<bool> subscribed{false};
    relay.setConnectedHandler(
        [&] { subscribed = relay.subscribe(ackTopic(RemoteRoadLab::kBoxSn, replyTo), 0); });
    relay.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        std::lock_guard lock(mutex);
        acks.append(payload);
    });
    QString error;
    QVERIFY(runInNetns(lab->cloud(), [&] { QVERIFY(relay.start(error)); }));
    QTRY_VERIFY(relay.connected() && subscribed);
    QTest::qWait(300); // the subscription in place

    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const QByteArray order = encodeWakeOrder({newOrderId(), kMac, nowMs, nowMs + 20'000, replyTo});
    for (int i = 0; i < 3; ++i) {
        QVERIFY(relay.publish({wakeTopic(RemoteRoadLab::kBoxSn), order, 1, false}));
        QTest::qWait(300);
    }
    QCOMPARE(pc->countWithin(2000), 1);
    QTRY_COMPARE_WITH_TIMEOUT(
        [&] {
            std::lock_guard lock(mutex);
            return acks.size();
        }(),
        3, 10'000);
    std::lock_guard lock(mutex);
    for (const QByteArray& payload : std::as_const(acks)) {
        const std::optional<WakeAck> ack = decodeWakeAck(payload);
        QVERIFY(ack && ack->ok);
    }
    QCOMPARE(box->output().count("came again, not carried out again"), 2);
}

// While the relay has no broker, an order can't be sent: it is answered ERROR at once, not after
// the acknowledgement time-out, and never goes out once the broker is back.
void TestNoFalseOutcome::noBrokerIsErrorAtOnce()
{
    std::unique_ptr<RemoteRoadLab> lab;
    ORBECK_REMOTE_ROAD_LAB(lab);
    constexpr quint16 kRelayPort = 8086;
    const std::unique_ptr<NetnsProcess> relay =
        lab->startRelay(kRelayPort, "AckTimeoutMs = 20000\n");
    QVERIFY(relay);
    const std::unique_ptr<NetnsProcess> box = lab->startBox();
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);

    lab->stopBroker();
    QVERIFY2(relay->waitForOutput("lost broker", 10'000), relay->output().constData());
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer =
        httpExchangeIn(lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                       wakeRequest("sn=" + QByteArray(RemoteRoadLab::kBoxSn) + "&mac=" + kMac));
    QCOMPARE(bodyOf(answer), QByteArray("ERROR"));
    // Far below the 20 s time-out, also on a loaded machine.
    QVERIFY2(clock.elapsed() < 10'000, QByteArray::number(clock.elapsed()).constData());
    QVERIFY(relay->output().contains("cannot reach the broker"));

    const qsizetype connections = box->output().count("connected to broker");
    QVERIFY2(lab->startBroker(), qPrintable(lab->error()));
    QTRY_VERIFY_WITH_TIMEOUT(box->output().count("connected to broker") > connections, 60'000);
    QCOMPARE(pc->countWithin(3000), 0);
    QVERIFY2(!box->output().contains("order "), box->output().constData());
}

QTEST_GUILESS_MAIN(TestNoFalseOutcome)
#include "tst_nofalseoutcome.moc"
