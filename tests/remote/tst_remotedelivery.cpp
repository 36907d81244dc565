#include "clirunner.h"
#include "magicpackets.h"
#include "rawhttpclient.h"
#include "rawhttpserver.h"
#include "remoteroadlab.h"
#include "tempstore.h"

#include <QTest>

// A computer's own port and SecureOn password on the remote road: orbeck-cli posts them with the
// order, the relay passes them on in the order, and the box sends with them, while neither
// service writes the password anywhere.

namespace {

constexpr quint16 kRelayPort = 8080;
const QByteArray kMac = "00-11-22-33-44-55";

} // namespace

class TestRemoteDelivery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxSendsWithTheComputersOptions_data();
    void boxSendsWithTheComputersOptions();
    void relayPassesUnknownFieldsOver();

private:
    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
};

void TestRemoteDelivery::initTestCase()
{
    clearProxies();
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort)));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, "AllowedMacs = " + kMac + "\n")));
}

void TestRemoteDelivery::cleanupTestCase()
{
    if (m_box)
        QCOMPARE(m_box->terminate(), 0);
    if (m_relay)
        QCOMPARE(m_relay->terminate(), 0);
}

void TestRemoteDelivery::boxSendsWithTheComputersOptions_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<QByteArray>("password"); // the bytes after the classic packet
    // The destination is the box's to choose (its own LAN's broadcast): it is not sent.
    QTest::newRow("own port, six-byte password")
        << QByteArray("10.9.9.9,40009,A1-B2-C3-D4-E5-F6") << quint16(40009)
        << QByteArray::fromHex("A1B2C3D4E5F6");
    QTest::newRow("box's port, four-byte password")
        << QByteArray(",,192.168.1.10") << quint16(RemoteRoadLab::kWakePort)
        << QByteArray::fromHex("C0A8010A");
    QTest::newRow("own port, no password")
        << QByteArray(",40010,") << quint16(40010) << QByteArray();
}

void TestRemoteDelivery::boxSendsWithTheComputersOptions()
{
    QFETCH(QByteArray, options);
    QFETCH(quint16, port);
    QFETCH(QByteArray, password);
    const std::unique_ptr<UdpReceiver> pc = UdpReceiver::openIn(m_lab->pc(), port);
    QVERIFY(pc);
    const CliHome home(
        storeText({"书房," + kMac + ",BOX123"}, QString("[ComputerOptions]\n书房=%1\n[Settings]\n"
                                                        "ServiceHost=%2:%3\n")
                                                    .arg(QString::fromLatin1(options))
                                                    .arg(RemoteRoadLab::kRelayHost)
                                                    .arg(kRelayPort)));
    const CliRun run = home.run({"wake", "书房"}, m_lab->home());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("书房：开机指令发送成功!\n"));

    const std::optional<Datagram> packet = pc->receive(10'000);
    QVERIFY(packet);
    QCOMPARE(packet->data, expectedMagicPacket("001122334455") + password);
    QCOMPARE(packet->source, QByteArray("192.0.2.1"));
    // The box's line names the port it used; no service writes the password, in any spelling.
    QTRY_VERIFY_WITH_TIMEOUT(m_box->output().contains("to port " + QByteArray::number(port)),
                             10'000);
    if (!password.isEmpty()) {
        const QByteArray secret = options.mid(options.lastIndexOf(',') + 1);
        for (NetnsProcess* service : {m_box.get(), m_relay.get()}) {
            const QByteArray output = service->output();
            QVERIFY(!output.contains(secret));
            QVERIFY(!output.toLower().contains(password.toHex()));
            QVERIFY(!output.toLower().contains(password.toHex(':')));
        }
    }
}

// What the relay does with form fields it does not know: it passes them over, as relays always
// have, so that a window that sends more still wakes through an older relay.
void TestRemoteDelivery::relayPassesUnknownFieldsOver()
{
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    const QByteArray answer =
        httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                       wakeRequest("sn=BOX123&colour=red&mac=" + kMac + "&later=1"));
    QVERIFY2(answer.endsWith("SUCCESS"), answer.constData());
    const std::optional<Datagram> packet = pc->receive(10'000);
    QVERIFY(packet);
    QCOMPARE(packet->data, expectedMagicPacket("001122334455"));
}

QTEST_GUILESS_MAIN(TestRemoteDelivery)
#include "tst_remotedelivery.moc"
