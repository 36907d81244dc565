#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <mutex>
#include <QTest>

// Two relays on one broker, in namespaces made here: each hears only the answers to its own
// orders, and no box makes any relay answer SUCCESS for an order it did not receive.
class TestRelayReplies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachRelayHearsOnlyItsOwnAnswers();
    void forgedAcksAreNoSuccess_data();
    void forgedAcksAreNoSuccess();
    void earlierBoxIsHeard();

private:
    /// The relay's answer body to one order from "home".
    QByteArray order(quint16 port, const QByteArray& sn);
    /// What the broker delivered to the relay so far, from its metrics.
    double brokerMessages(quint16 metricsPort);

    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relayA;
    std::unique_ptr<NetnsProcess> m_relayB;
};

static constexpr quint16 kRelayA = 8084;
static constexpr quint16 kRelayB = 8085;
static constexpr quint16 kMetricsA = 9111;
static constexpr quint16 kMetricsB = 9112;
static constexpr char kMac[] = "00-11-22-33-44-55";

QByteArray TestRelayReplies::order(quint16 port, const QByteArray& sn)
{
    return bodyOf(httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, port,
                                 wakeRequest("sn=" + sn + "&mac=" + kMac)));
}

double TestRelayReplies::brokerMessages(quint16 metricsPort)
{
    const QByteArray page =
        bodyOf(httpExchangeIn(m_lab->cloud(), "127.0.0.1", metricsPort,
                              "GET /metrics HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n\r\n"));
    const QByteArray name = "orbeck_relay_broker_messages_total ";
    for (const QByteArray& line : page.split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).toDouble();
    }
    return -1;
}

void TestRelayReplies::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    QVERIFY((m_relayA = m_lab->startRelay(
                 kRelayA, "MetricsListen = 127.0.0.1:" + QByteArray::number(kMetricsA) + "\n")));
    QVERIFY((m_relayB = m_lab->startRelay(
                 kRelayB, "MetricsListen = 127.0.0.1:" + QByteArray::number(kMetricsB) + "\n")));
}

void TestRelayReplies::cleanupTestCase()
{
    for (std::unique_ptr<NetnsProcess>* relay : {&m_relayA, &m_relayB}) {
        if (*relay && (*relay)->running())
            QCOMPARE((*relay)->terminate(), 0);
    }
    m_relayA.reset();
    m_relayB.reset();
    m_lab.reset();
}

void TestRelayReplies::eachRelayHearsOnlyItsOwnAnswers()
{
    const std::unique_ptr<NetnsProcess> box = m_lab->startBox(RemoteRoadLab::kBoxSn);
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc = UdpReceiver::openIn(m_lab->pc(), 9);
    QVERIFY(pc);
    // The relays' own checks have come back and the boxes' states are read.
    QTest::qWait(1000);
    const double beforeA = brokerMessages(kMetricsA);
    const double beforeB = brokerMessages(kMetricsB);
    QVERIFY(beforeA >= 0 && beforeB >= 0);

    constexpr int kOrders = 5;
    for (int i = 0; i < kOrders; ++i) {
        QCOMPARE(order(kRelayA, RemoteRoadLab::kBoxSn), QByteArray("SUCCESS"));
        QVERIFY(pc->receive(5000));
    }
    // B hears none of them; A hears one ack per order.
    QTest::qWait(500);
    QCOMPARE(brokerMessages(kMetricsB), beforeB);
    QCOMPARE(brokerMessages(kMetricsA), beforeA + kOrders);
    // And B's own orders are answered as well.
    QCOMPARE(order(kRelayB, RemoteRoadLab::kBoxSn), QByteArray("SUCCESS"));
    QCOMPARE(brokerMessages(kMetricsA), beforeA + kOrders);
}

void TestRelayReplies::forgedAcksAreNoSuccess_data()
{
    // Where the box gone bad (OTHER1) sends its forgery, and with which id.
    QTest::addColumn<bool>("onItsOwnTopic");
    QTest::addColumn<bool>("realId");
    QTest::newRow("its own topic, the order's real id") << true << true;
    QTest::newRow("its own topic, a made-up id") << true << false;
    QTest::newRow("the other box's topic, the order's real id") << false << true;
    QTest::newRow("the other box's topic, a made-up id") << false << false;
}

// BOX123 is away, so its orders end in ERROR; OTHER1, a box gone bad, answers them in its place,
// even knowing the order's id and the relay's reply id (a watcher that reads everything hands
// them over: the worst case). Neither relay says SUCCESS.
void TestRelayReplies::forgedAcksAreNoSuccess()
{
    QFETCH(bool, onItsOwnTopic);
    QFETCH(bool, realId);
    BrokerConfig watcherConfig;
    watcherConfig.host = RemoteRoadLab::kRelayHost;
    watcherConfig.user = "watcher";
    watcherConfig.password = m_lab->password("watcher");
    MqttClient watcher(watcherConfig, "test-replies-watcher");
    BrokerConfig rogueConfig = watcherConfig;
    rogueConfig.user = RemoteRoadLab::kOtherSn;
    rogueConfig.password = m_lab->password(RemoteRoadLab::kOtherSn);
    MqttClient rogue(rogueConfig, "test-replies-rogue");
    std::mutex mutex;
    int forged = 0;
    watcher.setConnectedHandler([&] { watcher.subscribe(wakeTopic(RemoteRoadLab::kBoxSn), 0); });
    watcher.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        const std::optional<WakeOrder> seen = decodeWakeOrder(payload);
        if (!seen)
            return;
        const QString sn = onItsOwnTopic ? RemoteRoadLab::kOtherSn : RemoteRoadLab::kBoxSn;
        const WakeAck ack{realId ? seen->id : newOrderId(), seen->mac, true};
        // At QoS 1 and again without a reply id, as a box of an earlier version would.
        for (const QString& replyTo : {seen->replyTo, QString()})
            rogue.publish({ackTopic(sn, replyTo), encodeWakeAck(ack), 1, false});
        std::lock_guard lock(mutex);
        ++forged;
    });
    QString error;
    QVERIFY(runInNetns(m_lab->cloud(), [&] {
        QVERIFY(watcher.start(error));
        QVERIFY(rogue.start(error));
    }));
    QTRY_VERIFY(watcher.connected() && rogue.connected());
    QTest::qWait(300); // the watcher's subscription in place

    for (const quint16 relay : {kRelayA, kRelayB})
        QCOMPARE(order(relay, RemoteRoadLab::kBoxSn), QByteArray("ERROR"));
    std::lock_guard lock(mutex);
    QCOMPARE(forged, 2);
}

// A box of an earlier version knows no reply id and answers every relay on its one ack topic: the
// relay that sent the order still hears it, so boxes and relays may be updated in either order.
void TestRelayReplies::earlierBoxIsHeard()
{
    BrokerConfig config;
    config.host = RemoteRoadLab::kRelayHost;
    config.user = RemoteRoadLab::kBoxSn;
    config.password = m_lab->password(RemoteRoadLab::kBoxSn);
    MqttClient earlierBox(config, "test-replies-earlier-box");
    earlierBox.setConnectedHandler(
        [&] { earlierBox.subscribe(wakeTopic(RemoteRoadLab::kBoxSn), 0); });
    earlierBox.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        if (const std::optional<WakeOrder> order = decodeWakeOrder(payload))
            earlierBox.publish({ackTopic(RemoteRoadLab::kBoxSn),
                                encodeWakeAck({order->id, order->mac, true}), 0, false});
    });
    QString error;
    QVERIFY(runInNetns(m_lab->cloud(), [&] { QVERIFY(earlierBox.start(error)); }));
    QTRY_VERIFY(earlierBox.connected());
    QTest::qWait(300); // its subscription in place

    QCOMPARE(order(kRelayA, RemoteRoadLab::kBoxSn), QByteArray("SUCCESS"));
    QCOMPARE(order(kRelayB, RemoteRoadLab::kBoxSn), QByteArray("SUCCESS"));
}

QTEST_GUILESS_MAIN(TestRelayReplies)
#include "tst_relayreplies.moc"
