#include "clirunner.h"
#include "core/list/macaddress.h"
#include "magicpackets.h"
#include "packetwatch.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"
#include "tempstore.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <thread>
#include <vector>

// Status questions on the remote road, in namespaces made here: a client asks the relay in
// "cloud" about a computer behind the box in "home", which looks for it on its LAN, where the PC
// in "pc" is up or not. What the PC's interface sees is counted, to show what the box sends.
class TestRemoteStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void manyQuestionsWithinTheGapProbeOnce();
    void pcThatGoesAwayReadsOfflineSoon();
    void pcWokenThroughTheRelayReadsOnline();
    void cliWaitsUntilTheBoxSeesThePc();

private:
    /// One question from "home", on a connection of its own; the raw answer.
    QByteArray ask(const QByteArray& sn, const QByteArray& mac);
    /// Asks every half second until the body is the one expected or the time is up; the time it
    /// took, or -1.
    qint64 askUntil(const QByteArray& expected, int withinMs);
    /// Takes the PC's address away (a PC shut down behind a switch: the box's link stays up) or
    /// gives it back.
    bool setPcAddress(bool present);

    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
    /// Brings the PC's address up once its magic packet arrives, as a PC that wakes would.
    std::unique_ptr<PacketWatch> wakeResponder(std::atomic<bool>& woken);
    QByteArray m_pcMac;
    MacAddress m_pcMacBytes{};
    MacAddress m_boxMac{};
};

static constexpr quint16 kRelayPort = 8090;
static constexpr char kOffListMac[] = "00-11-22-33-44-99";

QByteArray TestRemoteStatus::ask(const QByteArray& sn, const QByteArray& mac)
{
    const QByteArray body = "sn=" + sn + "&mac=" + mac;
    const QByteArray request = "POST /pc/status HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort, request);
}

qint64 TestRemoteStatus::askUntil(const QByteArray& expected, int withinMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < withinMs) {
        if (bodyOf(ask(RemoteRoadLab::kBoxSn, m_pcMac)) == expected)
            return clock.elapsed();
        QTest::qWait(500);
    }
    return -1;
}

bool TestRemoteStatus::setPcAddress(bool present)
{
    return QProcess::execute("ip", {"-n", m_lab->pc(), "addr", present ? "add" : "del",
                                    QString(RemoteRoadLab::kPcAddress) + "/24", "dev", "rp0"}) == 0;
}

void TestRemoteStatus::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    const std::optional<MacAddress> pcMac = NetnsPair::hardwareAddress(m_lab->pc(), "rp0");
    const std::optional<MacAddress> boxMac = NetnsPair::hardwareAddress(m_lab->home(), "rh1");
    QVERIFY(pcMac && boxMac);
    m_pcMacBytes = *pcMac;
    m_boxMac = *boxMac;
    m_pcMac = formatMacAddress(*pcMac).toLatin1();
    // Limits high enough for the many questions of one test address.
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort, "StatusRateLimitPerMinute = 10000\n"
                                                     "MaxConnectionsPerIp = 64\n"
                                                     "FailedOrdersPerMinute = 10000\n"
                                                     "FailedOrdersPerMinutePerNetwork = 10000\n"
                                                     "FailedOrdersPerMinuteOverall = 10000\n")));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, "AllowedMacs = " + m_pcMac + "\n")));
    // The first question may find the PC only by a sweep, which can outlast its deadline.
    const qint64 found = askUntil("ONLINE", 20'000);
    QVERIFY2(found >= 0, m_box->output().constData());
}

void TestRemoteStatus::cleanupTestCase()
{
    for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_relay}) {
        if (*process && (*process)->running())
            QCOMPARE((*process)->terminate(), 0);
    }
    m_box.reset();
    m_relay.reset();
    m_lab.reset();
}

// What the box knows comes at once; what might be a guess at an SN comes only after the delay of
// an order's ERROR, and a MAC off the allow-list is never probed.
void TestRemoteStatus::answers_data()
{
    QTest::addColumn<QByteArray>("sn");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("heldBack");
    QTest::newRow("PC that is up")
        << QByteArray(RemoteRoadLab::kBoxSn) << QByteArray() << QByteArray("ONLINE") << false;
    QTest::newRow("MAC off the allow-list")
        << QByteArray(RemoteRoadLab::kBoxSn) << QByteArray(kOffListMac) << QByteArray("UNKNOWN")
        << true;
    QTest::newRow("box that is not there")
        << QByteArray("NOSUCH") << QByteArray() << QByteArray("ERROR") << true;
    QTest::newRow("box the broker knows, not connected")
        << QByteArray(RemoteRoadLab::kOtherSn) << QByteArray() << QByteArray("ERROR") << true;
}

void TestRemoteStatus::answers()
{
    QFETCH(QByteArray, sn);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, body);
    QFETCH(bool, heldBack);
    if (mac.isEmpty())
        mac = m_pcMac;
    const std::unique_ptr<PacketWatch> pc = PacketWatch::openIn(m_lab->pc(), "rp0");
    QVERIFY(pc);
    const auto fromBox = [&](const QByteArray& frame) {
        return PacketWatch::isArpOrIPv4From(frame, m_boxMac);
    };
    // The kernel's last requests for the sweep of the first question die away first.
    QVERIFY(pc->waitForQuiet(fromBox, 2000, 20'000));
    const int before = pc->count(fromBox);
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer = ask(sn, mac);
    const qint64 took = clock.elapsed();
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(bodyOf(answer), body);
    if (heldBack)
        QVERIFY2(took >= RemoteRoadLab::kAckTimeoutMs - 50, QByteArray::number(took));
    else
        QVERIFY2(took < RemoteRoadLab::kAckTimeoutMs - 50, QByteArray::number(took));
    if (mac == kOffListMac) {
        QTest::qWait(500);
        QCOMPARE(pc->count(fromBox), before);
    }
}

// Thirty clients asking at once about one MAC whose last answer is older than the gap: one ARP
// request reaches the PC, and every client has the answer.
void TestRemoteStatus::manyQuestionsWithinTheGapProbeOnce()
{
    // Past the gap of the probe of the questions before.
    QTest::qWait(5500);
    const std::unique_ptr<PacketWatch> pc = PacketWatch::openIn(m_lab->pc(), "rp0");
    QVERIFY(pc);
    constexpr int kClients = 30;
    QList<QByteArray> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] { answers[i] = ask(RemoteRoadLab::kBoxSn, m_pcMac); });
    for (std::thread& client : clients)
        client.join();
    for (const QByteArray& answer : std::as_const(answers))
        QCOMPARE(bodyOf(answer), QByteArray("ONLINE"));
    QTest::qWait(500);
    QCOMPARE(pc->count([&](const QByteArray& frame) {
        return PacketWatch::isArpRequest(frame, m_boxMac, RemoteRoadLab::kPcAddress);
    }),
             1);
    QCOMPARE(pc->count([&](const QByteArray& frame) {
        return PacketWatch::isArpOrIPv4From(frame, m_boxMac);
    }),
             1);
}

// The kernel of the box would call the PC reachable for up to a minute after it went; the box's
// own ARP request finds out within seconds.
void TestRemoteStatus::pcThatGoesAwayReadsOfflineSoon()
{
    QCOMPARE(bodyOf(ask(RemoteRoadLab::kBoxSn, m_pcMac)), QByteArray("ONLINE"));
    QVERIFY(setPcAddress(false));
    const qint64 took = askUntil("OFFLINE", 15'000);
    QVERIFY2(took >= 0, m_box->output().constData());
    qInfo("offline read after %lld ms", took);
}

std::unique_ptr<PacketWatch> TestRemoteStatus::wakeResponder(std::atomic<bool>& woken)
{
    std::unique_ptr<PacketWatch> pc = PacketWatch::openIn(m_lab->pc(), "rp0");
    if (!pc)
        return pc;
    const QByteArray magic = expectedMagicPacket(QByteArray(m_pcMac).replace("-", ""));
    pc->onFrame([this, magic, &woken](const QByteArray& frame) {
        if (frame.contains(magic) && !woken.exchange(true))
            setPcAddress(true);
    });
    return pc;
}

// A PC that comes up once its magic packet arrives reads online within a wait after the press.
void TestRemoteStatus::pcWokenThroughTheRelayReadsOnline()
{
    QCOMPARE(bodyOf(ask(RemoteRoadLab::kBoxSn, m_pcMac)), QByteArray("OFFLINE"));
    std::atomic<bool> woken{false};
    const std::unique_ptr<PacketWatch> pc = wakeResponder(woken);
    QVERIFY(pc);
    const QByteArray answer =
        httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                       wakeRequest("sn=" + QByteArray(RemoteRoadLab::kBoxSn) + "&mac=" + m_pcMac));
    QCOMPARE(bodyOf(answer), QByteArray("SUCCESS"));
    QTRY_VERIFY_WITH_TIMEOUT(woken, 5000);
    // The window asks every 5 s while it waits.
    const qint64 took = askUntil("ONLINE", 20'000);
    QVERIFY2(took >= 0, m_box->output().constData());
    qInfo("online read %lld ms after the press", took);
}

// orbeck-cli at home, with the relay as its service: the computer behind the box reads offline,
// and a wake with --wait ends once the box sees it come up.
void TestRemoteStatus::cliWaitsUntilTheBoxSeesThePc()
{
    QVERIFY(setPcAddress(false));
    QVERIFY2(askUntil("OFFLINE", 15'000) >= 0, m_box->output().constData());
    const CliHome home(
        storeText({"PC," + QString::fromLatin1(m_pcMac) + "," + RemoteRoadLab::kBoxSn},
                  QStringLiteral("[Settings]\nServiceHost=%1:%2\n")
                      .arg(RemoteRoadLab::kRelayHost)
                      .arg(kRelayPort)));

    const CliRun status = home.run({"status", "--json"}, m_lab->home());
    QCOMPARE(status.exitCode, 0);
    const QJsonObject row = QJsonDocument::fromJson(status.out.toUtf8()).array()[0].toObject();
    QCOMPARE(row.value("road"), QJsonValue("remote"));
    QCOMPARE(row.value("status"), QJsonValue("offline"));

    std::atomic<bool> woken{false};
    const std::unique_ptr<PacketWatch> pc = wakeResponder(woken);
    QVERIFY(pc);
    const CliRun wake = home.run({"wake", "--wait=20", "PC"}, m_lab->home());
    QVERIFY2(wake.exitCode == 0, qPrintable(wake.out + wake.err));
    QVERIFY(woken);
    QVERIFY2(wake.out.startsWith("PC：开机指令发送成功!\n"), qPrintable(wake.out));
    QVERIFY2(wake.out.contains("PC：已开机（用时 "), qPrintable(wake.out));
}

QTEST_GUILESS_MAIN(TestRemoteStatus)
#include "tst_remotestatus.moc"
