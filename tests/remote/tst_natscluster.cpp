#include "magicpackets.h"
#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"
#include "service/topics.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <thread>

// The service on a three-node NATS cluster: who the cluster lets in, a box and its relay moving
// to another node when theirs dies without any answer that says other than what the box did,
// and a box's retained state outliving the loss of a node.
class TestNatsCluster : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void onlyTheScriptsUsersGetIn_data();
    void onlyTheScriptsUsersGetIn();
    void ordersStayTrueWhenTheirNodeDies();
    void aBoxCannotDisturbAnother();
    void retainedStateOutlivesANode();

private:
    std::unique_ptr<RemoteRoadLab> m_lab;
};

namespace {

constexpr quint16 kRelayPort = 8080;
// Every order counts in these cases, however many fail while the road is not up.
constexpr char kNoRateLimits[] = "RateLimitPerMinute = 10000\n"
                                 "FailedOrdersPerMinute = 10000\n"
                                 "FailedOrdersPerMinutePerNetwork = 10000\n"
                                 "FailedOrdersPerMinuteOverall = 10000\n";
using Clock = std::chrono::steady_clock;

/// Every magic packet that reaches the PC while it runs, with its time.
class PacketLog final
{
public:
    struct Packet
    {
        QByteArray mac; ///< hex
        QByteArray source;
        Clock::time_point at;
    };

    explicit PacketLog(std::unique_ptr<UdpReceiver> pc)
        : m_pc(std::move(pc))
        , m_thread([this] { run(); })
    {}
    ~PacketLog()
    {
        m_stop = true;
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(PacketLog)

    QList<Packet> packetsFor(const QByteArray& mac) const
    {
        std::lock_guard lock(m_mutex);
        QList<Packet> found;
        for (const Packet& packet : m_packets) {
            if (packet.mac == mac)
                found.append(packet);
        }
        return found;
    }

private:
    void run()
    {
        while (!m_stop) {
            if (const std::optional<Datagram> datagram = m_pc->receive(100)) {
                const QByteArray mac = datagram->data.mid(6, 6).toHex();
                std::lock_guard lock(m_mutex);
                if (datagram->data == expectedMagicPacket(mac))
                    m_packets.append({mac, datagram->source, Clock::now()});
            }
        }
    }

    std::unique_ptr<UdpReceiver> m_pc;
    mutable std::mutex m_mutex;
    QList<Packet> m_packets;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

struct Order
{
    QByteArray mac; ///< hex, one of its own per order
    QByteArray answer;
    Clock::time_point answeredAt;
};

Order placeOrder(RemoteRoadLab& lab, int number)
{
    Order order;
    order.mac = "02000000" + QByteArray::number(number, 16).rightJustified(4, '0');
    QByteArray dashed;
    for (int i = 0; i < 12; i += 2)
        dashed += (i ? "-" : "") + order.mac.mid(i, 2);
    order.answer = bodyOf(
        httpExchangeIn(lab.home(), RemoteRoadLab::kRelayHost, kRelayPort,
                       wakeRequest("sn=" + QByteArray(RemoteRoadLab::kBoxSn) + "&mac=" + dashed)));
    order.answeredAt = Clock::now();
    return order;
}

} // namespace

void TestNatsCluster::initTestCase()
{
    qputenv("ORBECK_TEST_BROKER", "nats");
    ORBECK_REMOTE_ROAD_LAB(m_lab);
}

void TestNatsCluster::cleanupTestCase()
{
    m_lab.reset();
}

void TestNatsCluster::onlyTheScriptsUsersGetIn_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<bool>("in");
    QTest::newRow("relay") << QByteArray("orbeck-relay") << true << true;
    QTest::newRow("box") << QByteArray(RemoteRoadLab::kBoxSn) << true << true;
    QTest::newRow("box, wrong password") << QByteArray(RemoteRoadLab::kBoxSn) << false << false;
    QTest::newRow("relay, wrong password") << QByteArray("orbeck-relay") << false << false;
    QTest::newRow("nobody's user") << QByteArray("NOBODY") << false << false;
}

// Every node checks logins against the users the scripts wrote, with bcrypt hashes.
void TestNatsCluster::onlyTheScriptsUsersGetIn()
{
    QFETCH(QByteArray, user);
    QFETCH(bool, rightPassword);
    QFETCH(bool, in);
    const QByteArray password = rightPassword ? m_lab->password(user) : TestBroker::newPassword();
    for (int node = 0; node < NatsCluster::kNodes; ++node)
        QCOMPARE(m_lab->cluster().mqttLogin(node, user, password, 5000), in);
}

// The node that the relay and the box are both on dies: both move to another, orders go through
// again, and through it all a SUCCESS means exactly one packet at the PC, an ERROR no packet
// after it, and no order is carried out twice.
void TestNatsCluster::ordersStayTrueWhenTheirNodeDies()
{
    NatsCluster& cluster = m_lab->cluster();
    const std::unique_ptr<NetnsProcess> relay = m_lab->startRelay(kRelayPort, kNoRateLimits);
    QVERIFY(relay);
    const std::unique_ptr<NetnsProcess> box = m_lab->startBox();
    QVERIFY(box);
    const QByteArray first = "connected to broker " + cluster.address(0) + ":1883";
    QVERIFY2(relay->output().contains(first), relay->output().constData());
    QVERIFY2(box->output().contains(first), box->output().constData());
    PacketLog packets(UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort));

    // A cluster that has just started, on a busy machine, may take longer than an order's life
    // to carry the first ones: the road is up once one goes through. Every order counts below.
    QList<Order> orders;
    QElapsedTimer firstClock;
    firstClock.start();
    do {
        orders.append(placeOrder(*m_lab, int(orders.size())));
    } while (orders.last().answer != "SUCCESS" && firstClock.elapsed() < 30'000);
    if (orders.last().answer != "SUCCESS")
        qWarning("%s\n%s", relay->output().constData(), box->output().constData());
    QCOMPARE(orders.last().answer, QByteArray("SUCCESS"));

    cluster.kill(0);
    const auto restart =
        qScopeGuard([&] { QVERIFY2(cluster.restart(0), qPrintable(cluster.error())); });
    // Orders one after another while both find another node, until three in a row succeed.
    QElapsedTimer clock;
    clock.start();
    int successesInARow = 0;
    while (successesInARow < 3 && clock.elapsed() < 90'000) {
        orders.append(placeOrder(*m_lab, int(orders.size())));
        successesInARow = orders.last().answer == "SUCCESS" ? successesInARow + 1 : 0;
        if (orders.last().answer != "SUCCESS")
            QTest::qWait(100);
    }
    if (successesInARow < 3)
        qWarning("%s\n%s", relay->output().constData(), box->output().constData());
    QCOMPARE(successesInARow, 3);
    QVERIFY(relay->output().contains("lost broker"));
    QVERIFY(box->output().contains("lost broker"));
    // Late packets would come within an order's life.
    QTest::qWait(2 * RemoteRoadLab::kAckTimeoutMs);

    int errors = 0;
    for (const Order& order : std::as_const(orders)) {
        const QList<PacketLog::Packet> seen = packets.packetsFor(order.mac);
        QVERIFY2(order.answer == "SUCCESS" || order.answer == "ERROR", order.answer.constData());
        if (order.answer == "SUCCESS") {
            QVERIFY2(seen.size() == 1, order.mac.constData());
        } else {
            ++errors;
            QVERIFY2(seen.size() <= 1, order.mac.constData());
            for (const PacketLog::Packet& packet : seen)
                QVERIFY2(packet.at < order.answeredAt, order.mac.constData());
        }
    }
    qInfo("%lld orders, %d answered ERROR while the relay and the box moved",
          qlonglong(orders.size()), errors);
    QCOMPARE(box->terminate(), 0);
    QCOMPARE(relay->terminate(), 0);
}

// NATS can't tie a client id to its user: a box gone bad, with its own login, neither pushes
// another box off by taking the id that box would have had, nor reads the other's orders where
// NATS hands out QoS 1 deliveries.
void TestNatsCluster::aBoxCannotDisturbAnother()
{
    const std::unique_ptr<NetnsProcess> relay = m_lab->startRelay(kRelayPort, kNoRateLimits);
    QVERIFY(relay);
    const std::unique_ptr<NetnsProcess> other = m_lab->startBox(RemoteRoadLab::kOtherSn);
    QVERIFY(other);
    BrokerConfig config;
    config.host = m_lab->brokerHost();
    config.user = RemoteRoadLab::kBoxSn;
    config.password = m_lab->password(RemoteRoadLab::kBoxSn);
    MqttClient rogue(config, "orbeck-box-" + QByteArray(RemoteRoadLab::kOtherSn));
    std::mutex mutex;
    QList<QByteArray> rogueGot;
    rogue.setConnectedHandler([&] {
        rogue.subscribe("$MQTT/sub/#", 0);
        rogue.subscribe(wakeTopic(RemoteRoadLab::kOtherSn), 1);
    });
    rogue.setMessageHandler([&](const QByteArray& topic, const QByteArray&) {
        std::lock_guard lock(mutex);
        rogueGot.append(topic);
    });
    QString error;
    QVERIFY(runInNetns(m_lab->cloud(), [&] { QVERIFY(rogue.start(error)); }));
    QTRY_VERIFY(rogue.connected());
    QTest::qWait(2000);

    // The box gets its orders with the rogue there (on a busy machine the first ones after a
    // node's restart may outlast their life; the rogue must get none of any of them).
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (answer != "SUCCESS" && clock.elapsed() < 30'000) {
        answer = bodyOf(httpExchangeIn(
            m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
            wakeRequest("sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=00-11-22-33-44-55")));
    }
    if (answer != "SUCCESS")
        qWarning("%s\n%s", relay->output().constData(), other->output().constData());
    QCOMPARE(answer, QByteArray("SUCCESS"));
    QTest::qWait(500);
    QVERIFY2(!other->output().contains("lost broker"), other->output().constData());
    std::lock_guard lock(mutex);
    QVERIFY2(rogueGot.isEmpty(), rogueGot.join(' ').constData());
}

// The box's "online" is kept on all three nodes: a watcher that comes after a node died, and
// after another died once the first was back, still reads it.
void TestNatsCluster::retainedStateOutlivesANode()
{
    NatsCluster& cluster = m_lab->cluster();
    m_lab->setBrokerHosts(cluster.address(0) + ":1883");
    const std::unique_ptr<NetnsProcess> box = m_lab->startBox(RemoteRoadLab::kOtherSn);
    m_lab->setBrokerHosts({});
    QVERIFY(box);
    // What a client that subscribes to the box's state on the node gets: the retained state. Right
    // after a node is lost, the state's stream may still be choosing its new leader, and a
    // subscription made meanwhile gets nothing retained; a client that comes a little later does.
    const auto stateOnce = [&](int node, int attempt, int waitMs) {
        BrokerConfig config;
        config.host = cluster.address(node);
        config.user = "watcher";
        config.password = m_lab->password("watcher");
        MqttClient watcher(config, "test-state-watcher-" + QByteArray::number(node) + '-' +
                                       QByteArray::number(attempt));
        std::mutex mutex;
        QByteArray state;
        const QByteArray topic = stateTopic(RemoteRoadLab::kOtherSn);
        watcher.setConnectedHandler([&] { watcher.subscribe(topic, 0); });
        watcher.setMessageHandler([&](const QByteArray& from, const QByteArray& payload) {
            std::lock_guard lock(mutex);
            if (from == topic)
                state = payload;
        });
        QString error;
        if (!runInNetns(m_lab->cloud(), [&] { watcher.start(error); }))
            return QByteArray();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < waitMs) {
            QTest::qWait(100);
            std::lock_guard lock(mutex);
            if (state == "online")
                break;
        }
        std::lock_guard lock(mutex);
        return state;
    };
    const auto stateSeenOn = [&](int node) {
        QElapsedTimer clock;
        clock.start();
        QByteArray state;
        for (int attempt = 0; state != "online" && clock.elapsed() < 30'000; ++attempt)
            state = stateOnce(node, attempt, 5'000);
        return state;
    };
    QCOMPARE(stateSeenOn(2), QByteArray("online"));
    const auto restart = qScopeGuard([&] {
        for (int node = 1; node < NatsCluster::kNodes; ++node) {
            if (!cluster.running(node))
                QVERIFY2(cluster.restart(node), qPrintable(cluster.error()));
        }
    });
    cluster.kill(1);
    QCOMPARE(stateSeenOn(2), QByteArray("online"));
    QVERIFY2(cluster.restart(1), qPrintable(cluster.error()));
    cluster.kill(2);
    QCOMPARE(stateSeenOn(1), QByteArray("online"));
    QCOMPARE(box->terminate(), 0);
}

QTEST_GUILESS_MAIN(TestNatsCluster)
#include "tst_natscluster.moc"
