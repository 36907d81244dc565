#include "rawhttpclient.h"
#include "remoteroadlab.h"

#include <QElapsedTimer>
#include <QTest>

// The relay and the box are given two brokers: when the first goes away, both move to the second
// and orders go through again, with no answer that says other than what the box did.
class TestBrokerFailover : public QObject
{
    Q_OBJECT
private slots:
    void relayAndBoxMoveToTheNextBroker();
};

namespace {

constexpr quint16 kRelayPort = 8080;

QByteArray wakeTheBox(RemoteRoadLab& lab)
{
    return bodyOf(httpExchangeIn(
        lab.home(), RemoteRoadLab::kRelayHost, kRelayPort,
        wakeRequest("sn=" + QByteArray(RemoteRoadLab::kBoxSn) + "&mac=00-11-22-33-44-55")));
}

} // namespace

void TestBrokerFailover::relayAndBoxMoveToTheNextBroker()
{
    std::unique_ptr<RemoteRoadLab> lab;
    ORBECK_REMOTE_ROAD_LAB(lab);
    QVERIFY2(lab->startSecondBroker(), qPrintable(lab->error()));
    lab->listBothBrokers(true);
    const std::unique_ptr<NetnsProcess> relay = lab->startRelay(kRelayPort);
    QVERIFY(relay);
    const std::unique_ptr<NetnsProcess> box = lab->startBox();
    QVERIFY(box);
    const QByteArray first = "connected to broker 203.0.113.1:1883";
    const QByteArray second = "connected to broker 203.0.113.1:1884";
    QVERIFY2(relay->output().contains(first), relay->output().constData());
    QVERIFY2(box->output().contains(first), box->output().constData());
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    QCOMPARE(wakeTheBox(*lab), QByteArray("SUCCESS"));
    QCOMPARE(pc->countWithin(1500), 1);

    lab->stopBroker();
    // Sent while both may still be moving: whatever the answer, it is what the box did.
    const QByteArray duringTheMove = wakeTheBox(*lab);
    QVERIFY2(relay->waitForOutput(second, 30'000), relay->output().constData());
    QVERIFY2(box->waitForOutput(second, 30'000), box->output().constData());
    QTRY_VERIFY_WITH_TIMEOUT(box->output().count("subscription confirmed") >= 8, 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(relay->output().count("subscription confirmed") >= 4, 30'000);
    QCOMPARE(pc->countWithin(3000), duringTheMove == "SUCCESS" ? 1 : 0);

    QCOMPARE(wakeTheBox(*lab), QByteArray("SUCCESS"));
    QCOMPARE(pc->countWithin(1500), 1);
    QCOMPARE(box->terminate(), 0);
    QCOMPARE(relay->terminate(), 0);
}

QTEST_GUILESS_MAIN(TestBrokerFailover)
#include "tst_brokerfailover.moc"
