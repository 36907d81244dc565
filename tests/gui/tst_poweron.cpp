/*
 * Presses the window's power-on button, mostly by calling COrbeckDlg::onPowerOn, and compares the
 * messages shown and the traffic sent with what the stored entry should cause. An entry with an SN
 * in its third field takes the remote road, a form posted to the ServiceHost of the settings; one
 * without takes the local road, a tip followed by magic packets. A test writes its store first,
 * then sets up sender, poster and MessageRecorder, and builds the window last, since the window
 * reads the store and keeps using the others. Fakes write to a shared Journal, so an empty journal
 * means that neither packet nor request went out through them.
 */
#include "core/list/macaddress.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "core/wake/poweronrequest.h"
#include "core/wake/wakenetwork.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "magicpackets.h"
#include "messagerecorder.h"
#include "netns.h"
#include "rawhttpserver.h"
#include "stdcapture.h"
#include "tempstore.h"
#include "windowsleft.h"

#include <mutex>
#include <QComboBox>
#include <qpa/qwindowsysteminterface.h>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <unistd.h>

using Message = MessageRecorder::Message;
// Needed so that the data tables can hold these types as columns and QFETCH can read them back.
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)
Q_DECLARE_METATYPE(WakeReply)

// What the user does while a press waits for the service.
enum class Impatience
{
    Clicks,
    ReturnKey,
    CloseBox,
    // Queues the three clicks, then Return, then the close request, all from the same timer call.
    Everything,
};
Q_DECLARE_METATYPE(Impatience)

namespace {

const QString kMac = "01-23-45-67-89-AF";

// The first message of a local press. It comes before the MAC is checked, so it is also expected
// when nothing can be sent.
Message tip()
{
    return {loadString(StringId::IDS_SN_TIP), MessageIcon::Information};
}
// Follows the tip on the local road; it does not replace it.
Message badMac()
{
    return {loadString(StringId::IDS_BAD_MAC), MessageIcon::Error};
}
// Belongs to the remote road, for the reply SUCCESS. A local press that went well shows the tip
// alone.
Message wakeSent()
{
    return {loadString(StringId::IDS_WAKE_SENT), MessageIcon::Information};
}
Message wakeFailed()
{
    return {loadString(StringId::IDS_WAKE_FAILED), MessageIcon::Error};
}

// Used where no usable answer came or no packet went out. A service that answers ERROR gets
// wakeFailed() with the error icon instead.
Message warning(const QString& text)
{
    return {text, MessageIcon::Exclamation};
}

// Lines bring their own line ends: settings("WakePort=0\n") gives "[Settings]\nWakePort=0\n". The
// result goes to storeText() as its second argument, after the computer entries.
QByteArray settings(const QByteArray& lines)
{
    return "[Settings]\n" + lines;
}

} // namespace

class TestPowerOn : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function and each data row, so a window left open is
    // reported against the row that left it.
    void cleanup() { ORBECK_VERIFY_NO_WINDOW_LEFT(); }
    void initTestCase();
    void makeWakeupForm_data();
    void makeWakeupForm();
    void classifyWakeReply_data();
    void classifyWakeReply();
    void remotePressAgainstServer_data();
    void remotePressAgainstServer();
    void remoteBodyIsFormEncoded();
    void remotePressWithoutService_data();
    void remotePressWithoutService();
    void localPressThatSendsNothing_data();
    void localPressThatSendsNothing();
    void localPressWithoutAddressInNamespace();
    void localPress_data();
    void localPress();
    void secondLocalPressTakesTheNewMac();
    void unreadableMac_data();
    void unreadableMac();
    void unknownNameDoesNothing();
    void windowPaintsButTakesNoSecondPress();
    void pressesDuringTheWaitAreDropped_data();
    void pressesDuringTheWaitAreDropped();
    void localPressInNamespaces();
};

void TestPowerOn::initTestCase()
{
    // Test traffic stays on loopback whatever proxy the machine names.
    clearProxies();
}

void TestPowerOn::makeWakeupForm_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QByteArray>("form");
    QTest::newRow("stored forms are unchanged")
        << "ABC123" << kMac << QByteArray("sn=ABC123&mac=01-23-45-67-89-AF");
    // A bare & or = would split the SN into further fields, so they become %26 and %3D. The
    // trailing blank is part of the SN and becomes +.
    QTest::newRow("separators in the SN")
        << "A&B=C " << kMac << QByteArray("sn=A%26B%3DC+&mac=01-23-45-67-89-AF");
    // 序 is three bytes in UTF-8, E5 BA 8F, and each is escaped. A literal + must become %2B
    // because a bare one stands for a blank. Form encoding also escapes ~, which
    // QUrl::toPercentEncoding would leave alone.
    QTest::newRow("other characters") << "序+%/~"
                                      << "a:b" << QByteArray("sn=%E5%BA%8F%2B%25%2F%7E&mac=a%3Ab");
    // Form encoding leaves these four marks bare. An empty MAC still gets its key, so the form
    // ends in "mac=".
    QTest::newRow("kept as they are") << "*._-"
                                      << "" << QByteArray("sn=*._-&mac=");
}

void TestPowerOn::makeWakeupForm()
{
    QFETCH(QString, sn);
    QFETCH(QString, mac);
    // The leading :: is needed: without it the name would find this test function, which hides the
    // global one.
    QTEST(::makeWakeupForm(sn, mac), "form");
}

void TestPowerOn::classifyWakeReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<WakeReply>("meaning");
    QTest::newRow("ERROR") << QByteArray("ERROR") << WakeReply::Error;
    QTest::newRow("SUCCESS") << QByteArray("SUCCESS") << WakeReply::Success;
    QTest::newRow("other case") << QByteArray("success") << WakeReply::Other;
    QTest::newRow("trailing blank") << QByteArray("SUCCESS ") << WakeReply::Other;
    // Starts with one word and ends with the other, so a comparison by prefix, suffix or search
    // would take it for an answer. Only the whole reply counts.
    QTest::newRow("both words") << QByteArray("ERRORSUCCESS") << WakeReply::Other;
    QTest::newRow("empty") << QByteArray() << WakeReply::Other;
}

void TestPowerOn::classifyWakeReply()
{
    QFETCH(QByteArray, reply);
    QTEST(::classifyWakeReply(reply), "meaning");
}

// The remote road against a real server on loopback: the service host comes from the settings.
void TestPowerOn::remotePressAgainstServer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<bool>("serverDown");
    // Messages known before the server runs. The no-answer rows leave this empty, because their
    // warning names a port that is known only at run time.
    QTest::addColumn<QList<Message>>("messages");
    // Without an answer: the reason the warning names after the service's address.
    QTest::addColumn<QString>("reason");

    using enum RawHttpServer::Behaviour;
    // A plain function pointer, so the rows can call the static helper by a short name.
    const auto reply = &RawHttpServer::reply;
    // The line end after the word does not spoil the match, while the blank in "SUCCESS " below
    // does.
    QTest::newRow("SUCCESS") << reply("200 OK", "SUCCESS\r\n") << Answer << false
                             << QList<Message>{wakeSent()} << "";
    QTest::newRow("ERROR") << reply("200 OK", "ERROR") << Answer << false
                           << QList<Message>{wakeFailed()} << "";
    // Line breaks are dropped inside the word too: "SUC\nCESS\n" is read as SUCCESS.
    QTest::newRow("SUC and CESS") << reply("200 OK", "SUC\nCESS\n") << Answer << false
                                  << QList<Message>{wakeSent()} << "";
    // A reply that is neither word, with status 200, shows no message at all.
    QTest::newRow("other case") << reply("200 OK", "success") << Answer << false << QList<Message>{}
                                << "";
    QTest::newRow("trailing blank")
        << reply("200 OK", "SUCCESS ") << Answer << false << QList<Message>{} << "";
    QTest::newRow("empty body") << reply("200 OK", "") << Answer << false << QList<Message>{} << "";
    // The status is judged before the body: SUCCESS in a 404 page must not be reported as a sent
    // wake-up.
    QTest::newRow("404 with SUCCESS") << reply("404 Not Found", "SUCCESS") << Answer << false
                                      << QList<Message>{} << "服务返回 HTTP 状态 404";
    QTest::newRow("500 with ERROR") << reply("500 Internal Server Error", "ERROR") << Answer
                                    << false << QList<Message>{} << "服务返回 HTTP 状态 500";
    // The words in the brackets are libcurl's own, so this row depends on its wording.
    QTest::newRow("closed without an answer")
        << QByteArray() << CloseWithoutAnswer << false << QList<Message>{}
        << "网络错误（Empty reply from server）";
    // The server object still exists in this row, but the settings name deadPort(), so the answer
    // and behaviour columns play no part.
    QTest::newRow("service unreachable")
        << QByteArray() << Answer << true << QList<Message>{} << "连接被拒绝或无法到达";
}

void TestPowerOn::remotePressAgainstServer()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    QFETCH(bool, serverDown);

    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());
    const QByteArray host = serverDown
                                ? "127.0.0.1:" + QByteArray::number(RawHttpServer::deadPort())
                                : server.hostAndPort();
    // The SN ABC123 in the third field is what sends this press down the remote road.
    TempStore temp(
        storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, settings("ServiceHost=" + host + "\n")));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    CurlHttpPoster poster;
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QFETCH(QList<Message>, messages);
    QFETCH(QString, reason);
    if (!reason.isEmpty())
        messages.append(
            warning(loadString(StringId::IDS_SERVICE_NO_ANSWER).arg("http://" + host, reason)));
    QCOMPARE(recorder.messages(), messages);
    QVERIFY(journal.events().isEmpty()); // no packet on the remote road
    // Also runs for the error statuses and for the connection closed without an answer: exactly
    // one request there means that a failed press is not repeated by itself.
    if (!serverDown) {
        const QList<QByteArray> requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].startsWith("POST /pc/do_zelWakeup HTTP/1.0\r\nHost: " + host + "\r\n"));
        QVERIFY(requests[0].contains("\r\nReferer: http://" + host + "/pc/do_zelWakeup\r\n"));
        // The blank line ends the headers, so this pins the whole body: nothing may follow the
        // MAC, not even a line end.
        QVERIFY(requests[0].endsWith("\r\n\r\nsn=ABC123&mac=01-23-45-67-89-AF"));
    }
}

void TestPowerOn::remoteBodyIsFormEncoded()
{
    // The blank before the closing quote belongs to the SN and has to survive the store, or the
    // form would lack its "+". PC-1 is used without being chosen, as the first entry is the
    // selected one.
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,A&B=C ", "PC-2,01-23-45-67-89-AF,ABC123"},
                             settings("ServiceHost=power.example\n")));
    Journal journal;
    FakePacketSender sender(journal, {});
    FakeHttpPoster poster(journal, "SUCCESS");
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    // The journal line holds host and path, then the form, then the path once more.
    QCOMPARE(journal.events(),
             QStringList{"post power.example/pc/do_zelWakeup sn=A%26B%3DC+&mac=01-23-45-67-89-AF "
                         "/pc/do_zelWakeup"});
    QCOMPARE(recorder.messages(), QList<Message>{wakeSent()});
}

// No service set, or one the setting can't name: the press says so and sends nothing.
void TestPowerOn::remotePressWithoutService_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("text");
    QTest::newRow("not set") << QByteArray() << loadString(StringId::IDS_SERVICE_NOT_SET);
    QTest::newRow("another scheme")
        << settings("ServiceHost=ftp://relay.lan\n")
        << "开机服务地址只能以 http:// 或 https:// 开头：ftp://relay.lan";
    // https itself is accepted; it is the /pc after the host that is refused. Both warnings quote
    // the setting as it was stored.
    QTest::newRow("a path") << settings("ServiceHost=https://relay.lan/pc\n")
                            << "开机服务地址只能写主机名和端口，不能带路径：https://relay.lan/pc";
}

void TestPowerOn::remotePressWithoutService()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, text);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, QString::fromUtf8(extra)));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    // Set to answer SUCCESS, so a request made by mistake would show up as a wrong message as well
    // as in the journal.
    FakeHttpPoster poster(journal, "SUCCESS");
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QCOMPARE(recorder.messages(), QList<Message>{warning(text)});
    QVERIFY(journal.events().isEmpty());
}

// A local press after which no packet went out ends with a warning in orbeck-cli's words.
void TestPowerOn::localPressThatSendsNothing_data()
{
    QTest::addColumn<QList<QByteArray>>("addresses");
    // Source addresses from which the fake sender reports a failure. They have to be among the
    // addresses column to have an effect.
    QTest::addColumn<QList<QByteArray>>("failing");
    QTest::addColumn<QList<Message>>("messages");
    QTest::newRow("no address") << QList<QByteArray>{} << QList<QByteArray>{}
                                << QList<Message>{
                                       tip(),
                                       warning("PC-1：本机没有可用的 IPv4 地址，未发送网络唤醒包")};
    // The warning lists each address with its own reason, in the order of the addresses, joined by
    // 、.
    QTest::newRow("every send failed")
        << QList<QByteArray>{"10.0.0.1", "10.0.0.2"} << QList<QByteArray>{"10.0.0.1", "10.0.0.2"}
        << QList<Message>{tip(), warning("PC-1：网络唤醒包发送失败（从 10.0.0.1：Network is "
                                         "unreachable、10.0.0.2：Network is unreachable）")};
    // One packet went out: the computer may well wake.
    QTest::newRow("one of two sent") << QList<QByteArray>{"10.0.0.1", "10.0.0.2"}
                                     << QList<QByteArray>{"10.0.0.2"} << QList<Message>{tip()};
}

void TestPowerOn::localPressThatSendsNothing()
{
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(QList<QByteArray>, failing);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,"}));
    Journal journal;
    FakePacketSender sender(journal, addresses);
    sender.failFrom(failing);
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QTEST(recorder.messages(), "messages");
}

// The real sender in a namespace of the test's own that has loopback alone: no address to send
// from, and the window says so.
void TestPowerOn::localPressWithoutAddressInNamespace()
{
    // The process id in the name keeps the namespaces of two test runs at the same time apart.
    const NetnsGroup group(QStringLiteral("pressnone%1").arg(::getpid()), {"lone"});
    QVERIFY2(group.error().isEmpty(), qPrintable(group.error()));
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,"}));
    NetnsPacketSender sender(group.name("lone"));
    Journal journal;
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QCOMPARE(recorder.messages(),
             (QList<Message>{tip(), warning("PC-1：本机没有可用的 IPv4 地址，未发送网络唤醒包")}));
}

// The local road with a stand-in network: the tip comes first, then one packet per address, in
// their order, to the wake port.
void TestPowerOn::localPress_data()
{
    QTest::addColumn<QString>("storedMac");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("port");
    QTest::newRow("default port") << kMac << QByteArray() << 9;
    QTest::newRow("port from the settings") << kMac << settings("WakePort=4009\n") << 4009;
    // 0 is no port to send to, so it is treated like a missing setting and gives 9.
    QTest::newRow("port 0 means the default") << kMac << settings("WakePort=0\n") << 9;
    // The bad-MAC message names twelve bare digits as a correct form; a hand-edited store has them.
    QTest::newRow("twelve bare digits") << "0123456789af" << QByteArray() << 9;
}

void TestPowerOn::localPress()
{
    QFETCH(QString, storedMac);
    QFETCH(QByteArray, extra);
    QFETCH(int, port);

    TempStore temp(storeText({"PC-1," + storedMac + ","}, QString::fromUtf8(extra)));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1", "10.0.0.2", "10.0.0.3"});
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    // Puts the messages into the same journal as the sender's calls. The recorder's own list could
    // not show that the tip came before the addresses were asked for.
    recorder.onMessage([&](const Message& message) { journal.add("message " + message.text); });
    COrbeckDlg dlg(temp.store(), sender, poster);

    dlg.onPowerOn();
    QCOMPARE(recorder.messages(), QList<Message>{tip()});
    QCOMPARE(journal.events(),
             (QStringList{"message " + tip().text, "addresses", "send from 10.0.0.1",
                          "send from 10.0.0.2", "send from 10.0.0.3"}));
    // The journal comparison above has already established three sends, so this loop cannot pass
    // by having nothing to check.
    for (const FakePacketSender::Sent& sent : sender.sent()) {
        QCOMPARE(sent.packet, expectedMagicPacket("0123456789AF"));
        QCOMPARE(sent.port, port);
    }
}

void TestPowerOn::secondLocalPressTakesTheNewMac()
{
    // PC-2 has one-digit fields, which are filled up with a leading zero: a-b-c-d-e-f becomes
    // 0A0B0C0D0E0F.
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,", "PC-2,a-b-c-d-e-f,"}));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    QVERIFY(combo);

    combo->setCurrentIndex(0);
    dlg.onPowerOn();
    combo->setCurrentIndex(1);
    // The entry is looked up again at each press; a MAC kept from the first one would send PC-1's
    // packet twice.
    dlg.onPowerOn();
    const QList<FakePacketSender::Sent> sent = sender.sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].packet, expectedMagicPacket("0123456789AF"));
    QCOMPARE(sent[1].packet, expectedMagicPacket("0A0B0C0D0E0F"));
    QCOMPARE(recorder.messages(), (QList<Message>{tip(), tip()}));
}

// A MAC that gives no six fields reaches the local road through an import or a hand-edited
// store: the tip, then the error, and nothing is sent. The first of two entries named alike is
// the one looked up, also when only the second is listed.
void TestPowerOn::unreadableMac_data()
{
    QTest::addColumn<QString>("firstEntry");
    // A name without commas has neither MAC nor SN, and the missing SN makes the press local.
    QTest::newRow("empty") << "PC-1";
    QTest::newRow("eleven digits") << "PC-1,0123456789A,";
    // The same digits as the valid entry, but colons are not taken as separators.
    QTest::newRow("colons") << "PC-1,01:23:45:67:89:AF,";
    // Six fields, but 012 has three digits. It is refused, not cut down to two.
    QTest::newRow("three-digit field") << "PC-1,012-34-56-78-9A-BC,";
}

void TestPowerOn::unreadableMac()
{
    QFETCH(QString, firstEntry);
    // The second entry has a valid MAC on purpose: a lookup that skipped the first or took the
    // last would send a packet instead of showing the error.
    TempStore temp(storeText({firstEntry, "PC-1,01-23-45-67-89-AF,"}));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);
    QCOMPARE(dlg.computerName(), "PC-1");

    dlg.onPowerOn();
    QCOMPARE(recorder.messages(), (QList<Message>{tip(), badMac()}));
    // Not even "addresses" is logged, so the MAC is checked before the sender is asked for
    // anything.
    QVERIFY(journal.events().isEmpty());
}

void TestPowerOn::unknownNameDoesNothing()
{
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,", "PC-2,01-23-45-67-89-AF,ABC123"}));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    FakeHttpPoster poster(journal, "SUCCESS");
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);
    // The window took its names from the store when it was built. It goes on showing PC-1 after
    // the list below is replaced, and the press then finds no such entry.
    QCOMPARE(dlg.computerName(), "PC-1");
    // The list changed behind the window's back.
    QVERIFY(writeComputerList(temp.store(), {{"PC-3", kMac, ""}}));

    dlg.onPowerOn();
    // Without an entry there is no road to choose, so even the tip is left out.
    QVERIFY(recorder.messages().isEmpty());
    QVERIFY(journal.events().isEmpty());
}

// While the request runs on a worker thread the window still paints, and a press arriving
// meanwhile does not start a second request.
void TestPowerOn::windowPaintsButTakesNoSecondPress()
{
    TempStore temp(
        storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, settings("ServiceHost=power.example\n")));
    Journal journal;
    FakePacketSender sender(journal, {});
    FakeHttpPoster poster(journal, "SUCCESS");
    QSemaphore gate;
    // The poster's request waits on this semaphore. It must be released during the press, or
    // onPowerOn() below would not return.
    poster.holdUntil(&gate);
    MessageRecorder recorder;
    COrbeckDlg dlg(temp.store(), sender, poster);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Lets the request finish once the window has painted during it.
    class PaintWatch : public QObject
    {
    public:
        // Null until the second press has been made, so paints from showing the window do not open
        // the gate early.
        QSemaphore* heldGate = nullptr;
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Releases once, at the first paint after arming; one request needs one release.
            if (heldGate && event->type() == QEvent::Paint && !painted) {
                painted = true;
                heldGate->release();
            }
            // The event is only watched. Returning true would swallow it and the window would not
            // paint.
            return false;
        }
    } watch;
    dlg.installEventFilter(&watch);

    // Queued before the press, so it runs in the event loop that onPowerOn() keeps going while it
    // waits. If the wait blocked that loop, the gate would stay shut and the test would hang.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.onPowerOn(); // a second press while the first waits
        watch.heldGate = &gate;
        // Only schedules the paint, which arrives later through the same event loop.
        dlg.update();
    });
    dlg.onPowerOn();

    QVERIFY(watch.painted);
    // One journal entry, the first post. The second press ran while the gate was still closed and
    // added nothing.
    QCOMPARE(journal.events().size(), 1);
    // Together with the paint this shows that the request did not run on the window's own thread.
    QVERIFY(poster.thread() != QThread::currentThread());
    QCOMPARE(recorder.messages(), QList<Message>{wakeSent()});
}

// A user presses again and again while a slow service keeps the first press waiting. Their clicks
// and keys arrive as the platform queues them, and are dropped: one press, one request.
void TestPowerOn::pressesDuringTheWaitAreDropped_data()
{
    QTest::addColumn<Impatience>("input");
    QTest::addColumn<bool>("closes");
    QTest::newRow("three clicks on 开机") << Impatience::Clicks << false;
    QTest::newRow("Return") << Impatience::ReturnKey << false;
    QTest::newRow("the close box") << Impatience::CloseBox << true;
    QTest::newRow("all of them") << Impatience::Everything << true;
}

// Input the platform delivers during the wait is dropped: nothing is replayed as a further press
// afterwards. A close request is held instead: the window stays until the press has shown how it
// went, then closes as asked.
void TestPowerOn::pressesDuringTheWaitAreDropped()
{
    using namespace std::chrono_literals;
    using Delivery = QWindowSystemInterface::AsynchronousDelivery;
    QFETCH(Impatience, input);
    QFETCH(bool, closes);
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS"));
    QVERIFY(server.port());
    // Leaves room for the input at 200 ms and the look at the window at about 300 ms, both while
    // the answer is still outstanding. A shorter delay could let the press end first.
    server.setAnswerDelay(800ms);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,ABC123"},
                             settings("ServiceHost=" + server.hostAndPort() + "\n")));
    MessageRecorder recorder;
    // Without a sender and poster given, the window uses its own, so the request really goes to
    // the server above.
    COrbeckDlg dlg(temp.store());
    bool shownWithTheOutcome = false;
    // Notes whether the window was still there when the outcome was shown; a close carried out too
    // early would leave this false.
    recorder.onMessage([&](const Message&) { shownWithTheOutcome = dlg.isVisible(); });
    dlg.show();
    // Return is delivered as a window event and needs an active window with focus to act on.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto* button = dlg.findChild<QPushButton*>("powerOnButton");
    QVERIFY(button);
    QWindow* window = dlg.windowHandle();
    // The events below are addressed to the window, not the button, so the centre is needed in the
    // window's coordinates.
    const QPointF local = button->mapTo(&dlg, button->rect().center());
    const QPointF global = dlg.mapToGlobal(local);

    bool visibleAfterInput = false;
    QTimer::singleShot(200, &dlg, [&] {
        if (input == Impatience::Clicks || input == Impatience::Everything) {
            for (int i = 0; i < 3; ++i) {
                // Asynchronous delivery queues the event as a real platform does; synchronous
                // delivery would handle it inside this call.
                QWindowSystemInterface::handleMouseEvent<Delivery>(window, local, global,
                                                                   Qt::LeftButton, Qt::LeftButton,
                                                                   QEvent::MouseButtonPress);
                QWindowSystemInterface::handleMouseEvent<Delivery>(window, local, global,
                                                                   Qt::NoButton, Qt::LeftButton,
                                                                   QEvent::MouseButtonRelease);
            }
        }
        if (input == Impatience::ReturnKey || input == Impatience::Everything) {
            QWindowSystemInterface::handleKeyEvent<Delivery>(window, QEvent::KeyPress,
                                                             Qt::Key_Return, Qt::NoModifier, "\r");
            QWindowSystemInterface::handleKeyEvent<Delivery>(window, QEvent::KeyRelease,
                                                             Qt::Key_Return, Qt::NoModifier, "\r");
        }
        if (input == Impatience::CloseBox || input == Impatience::Everything)
            QWindowSystemInterface::handleCloseEvent<Delivery>(window);
        // Looked at once the queued input has gone through the window's event loop.
        QTimer::singleShot(100, &dlg, [&] { visibleAfterInput = dlg.isVisible(); });
    });
    // Returns only after the whole press is over, so both timers have fired by then. The checks
    // that follow rely on that.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(visibleAfterInput);
    QCOMPARE(recorder.messages(), QList<Message>{wakeSent()});
    QVERIFY(shownWithTheOutcome);
    // A held close request has been carried out by now, in the rows that made one.
    QCOMPARE(dlg.isVisible(), !closes);
    // Whatever was held back would be delivered now, each a press of its own that reaches the
    // server at once: there is nothing to wait for but this short while.
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(recorder.messages().size(), 1);
    QCOMPARE(dlg.isVisible(), !closes);
}

// The local road end to end: the window's press sends from inside a namespace of the test, and a
// receiver on port 9 on the other side sees one packet from each address.
void TestPowerOn::localPressInNamespaces()
{
    ORBECK_NETNS_PAIR(netns);
    // Opened before the press, so that packets sent during it are already queued here when they
    // are read.
    const std::unique_ptr<UdpReceiver> receiver = UdpReceiver::openIn(netns.receiver(), 9);
    QVERIFY(receiver);

    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,"}));
    NetnsPacketSender sender(netns.sender());
    Journal journal;
    FakeHttpPoster poster(journal);
    MessageRecorder recorder;
    bool sentBeforeTip = false;
    // A timeout of 0 only looks for a packet that is already there. One found while the tip is
    // shown would mean that sending did not wait for it.
    recorder.onMessage([&](const Message&) { sentBeforeTip = receiver->receive(0).has_value(); });
    COrbeckDlg dlg(temp.store(), sender, poster);

    StdCapture out(stdout);
    dlg.onPowerOn();
    // One "Magic packet send!" without a line end for each packet, so twice for the two sender
    // addresses.
    QCOMPARE(out.finish(), QByteArray("Magic packet send!Magic packet send!"));
    QCOMPARE(recorder.messages(), QList<Message>{tip()});
    QVERIFY(!sentBeforeTip);
    // Packets are read in the order of the addresses, and each has to carry its own source, not
    // one chosen by routing.
    for (const QByteArray& source : NetnsPair::senderAddresses()) {
        const std::optional<Datagram> datagram = receiver->receive(5000);
        QVERIFY2(datagram, source.constData());
        QCOMPARE(datagram->data, expectedMagicPacket("0123456789AF"));
        QCOMPARE(datagram->source, source);
        QCOMPARE(datagram->destination, QByteArray("255.255.255.255"));
    }
    // A third packet would turn up here, whether sent twice or from an address not listed.
    QVERIFY(!receiver->receive(200));
    // The real sender does not write to this journal, so it would hold only a request through the
    // poster.
    QVERIFY(journal.events().isEmpty());
}

// Creates the application object that the window's widgets need, which a guiless main would not
// provide.
QTEST_MAIN(TestPowerOn)
#include "tst_poweron.moc"
