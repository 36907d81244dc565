/*
 * Presses power-on in a real window whose HTTP goes out from the lab's home side, then checks both
 * ends of the road: the message the user sees and the datagram that reaches the PC. The lab, the
 * relay and the box are started once, in that order, and shared by both rows. Each row builds its
 * own store, window and UDP receiver, so only the lab and its two processes carry over from one
 * row to the next.
 */
#include "core/strings/stringtable.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "magicpackets.h"
#include "messagerecorder.h"
#include "rawhttpserver.h"
#include "remoteroadlab.h"
#include "tempstore.h"
#include "windowsleft.h"

#include <QTest>

using Message = MessageRecorder::Message;

// The window's own remote road against a relay and a box of ours: a press of 开机 for an entry
// with the box's SN ends in the window's success message and a packet at the PC.
class TestRemotePowerOn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void pressThroughTheRelay_data();
    void pressThroughTheRelay();

private:
    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
};

static constexpr quint16 kRelayPort = 8080;

void TestRemotePowerOn::initTestCase()
{
    clearProxies();
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort)));
    // The box's list holds one MAC, ending in AF. The refused row asks for the same address ending
    // in AE, so this list is what separates the two rows.
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, "AllowedMacs = 01-23-45-67-89-AF\n")));
}

void TestRemotePowerOn::cleanupTestCase()
{
    // A pointer is still null here when initTestCase stopped early, hence the check. An exit code
    // other than 0 fails the run.
    for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_relay}) {
        if (*process)
            QCOMPARE((*process)->terminate(), 0);
    }
    m_box.reset();
    m_relay.reset();
    m_lab.reset();
}

void TestRemotePowerOn::pressThroughTheRelay_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<Message>("message");
    QTest::addColumn<bool>("packet");
    QTest::newRow("the box wakes the PC")
        << RemoteRoadLab::kBoxSn << "01-23-45-67-89-AF"
        << Message{loadString(StringId::IDS_WAKE_SENT), MessageIcon::Information} << true;
    QTest::newRow("a MAC the box may not wake")
        << RemoteRoadLab::kBoxSn << "01-23-45-67-89-AE"
        << Message{loadString(StringId::IDS_WAKE_FAILED), MessageIcon::Error} << false;
}

void TestRemotePowerOn::pressThroughTheRelay()
{
    QFETCH(QString, sn);
    QFETCH(QString, mac);
    QFETCH(Message, message);
    QFETCH(bool, packet);
    // Opened before the press, since a datagram that arrives while no socket is bound to the port
    // is lost.
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    TempStore temp(
        storeText({"PC-1," + mac + "," + sn}, QStringLiteral("[Settings]\nServiceHost=%1:%2\n")
                                                  .arg(RemoteRoadLab::kRelayHost)
                                                  .arg(kRelayPort)));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    NetnsHttpPoster poster(m_lab->home());
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QCOMPARE(recorder.messages(), QList<Message>{message});
    QVERIFY(journal.events().isEmpty()); // the window itself sends no packet on this road
    // That no packet comes can only be shown by waiting, so the refused row waits 300 ms rather
    // than the 2000 ms allowed for an expected one.
    const std::optional<Datagram> datagram = pc->receive(packet ? 2000 : 300);
    QCOMPARE(datagram.has_value(), packet);
    if (packet)
        QCOMPARE(datagram->data, expectedMagicPacket("0123456789AF"));
}

QTEST_MAIN(TestRemotePowerOn)
#include "tst_remotepoweron.moc"
