/*
 * Follows one press from the stored line of a computer to its outcome. A temporary store supplies
 * the line and the settings, prepare turns them into a plan, and run carries the plan out; powerOn
 * takes the store and a name and returns the outcome in one call. The fakes for packets and HTTP
 * write into a shared Journal, so its events show both what was done and in which order, and an
 * empty journal proves that nothing was asked or sent. One test uses the real HTTP poster against
 * a dead local port. The wording of the failure report is checked here as well, from the list of
 * sends in an outcome.
 */
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "core/wake/poweron.h"
#include "fakenetwork.h"
#include "magicpackets.h"
#include "rawhttpserver.h"
#include "tempstore.h"

#include <cerrno>
#include <QTest>

// Needed for the table columns that hold the expected result.
Q_DECLARE_METATYPE(PowerOnResult)

// One press, whoever presses: the road a stored computer takes and what it came to, behind
// stand-ins for the network.
class TestPowerOnFlow : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this once before the other slots. The real poster uses curl, which may take a
    // proxy from the environment, and then a refused connection would look different.
    void initTestCase() { clearProxies(); }
    void prepareChoosesTheRoad_data();
    void prepareChoosesTheRoad();
    void localRoad_data();
    void localRoad();
    void remoteRoad_data();
    void remoteRoad();
    void unreachableService();
    void localNothingSent_data();
    void localNothingSent();
    void repeatedFailureNamedOnce();
    void noServiceSendsNothing_data();
    void noServiceSendsNothing();
    void wakeLocally_data();
    void wakeLocally();
    void runTakesTheOptions_data();
    void runTakesTheOptions();
    void ipv6Sends_data();
    void ipv6Sends();
};

void TestPowerOnFlow::prepareChoosesTheRoad_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("tipDue");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("host");
    // The host is the setting as written, with no scheme added yet; an empty one means that it
    // isn't set.
    QTest::addColumn<QByteArray>("hexAddress"); // the MAC as read; empty: none
    // The fields are name, MAC and a third one that decides the road: empty, as here, means local.
    // Rows that append ABC123 turn the same computer into a remote one.
    const QString pc = "PC-1,01-23-45-67-89-AF,";
    const QByteArray hex = "0123456789AF";
    QTest::newRow("local, defaults") << storeText({pc}) << true << true << 9 << QByteArray() << hex;
    QTest::newRow("local, port set")
        << storeText({pc}, "[Settings]\nWakePort=7\n") << true << true << 7 << QByteArray() << hex;
    // A MAC that can't be read doesn't stop prepare: the computer is still listed and the road
    // still local, just without an address. The refusal comes when the plan is run.
    QTest::newRow("local, unreadable MAC") << storeText({"PC-1,01:23:45:67:89:AF,"}) << true << true
                                           << 9 << QByteArray() << QByteArray();
    // A missing host isn't refused here either. The plan carries it empty, and the press itself
    // answers with NoService.
    QTest::newRow("remote, no host set")
        << storeText({pc + "ABC123"}) << true << false << 9 << QByteArray() << hex;
    QTest::newRow("remote, host set")
        << storeText({pc + "ABC123"}, "[Settings]\nServiceHost=relay.lan:8080\n") << true << false
        << 9 << QByteArray("relay.lan:8080") << hex;
    // The first line of that name wins as a whole: its MAC ends in AF, not AB, and its empty third
    // field keeps the road local although the second line is remote.
    QTest::newRow("first of two alike") << storeText({pc, "PC-1,01-23-45-67-89-AB,ABC123"}) << true
                                        << true << 9 << QByteArray() << hex;
    // The port is filled in even for a name that isn't in the list.
    QTest::newRow("not listed") << storeText({"PC-2,01-23-45-67-89-AF,"}) << false << false << 9
                                << QByteArray() << QByteArray();
}

void TestPowerOnFlow::prepareChoosesTheRoad()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, listed);
    QFETCH(bool, tipDue);
    QFETCH(int, port);
    QFETCH(QByteArray, host);
    TempStore temp(file);
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    FakeHttpPoster poster(journal);
    const PowerOnPlan plan = PowerOnFlow(sender, poster).prepare(temp.store(), "PC-1");
    QCOMPARE(plan.listed, listed);
    QCOMPARE(plan.tipDue(), tipDue);
    QCOMPARE(plan.wakePort, port);
    QCOMPARE(plan.serviceHost, host);
    QFETCH(QByteArray, hexAddress);
    QCOMPARE(plan.address.has_value(), !hexAddress.isEmpty());
    if (plan.address)
        QCOMPARE(
            QByteArray(reinterpret_cast<const char*>(plan.address->data()), 6).toHex().toUpper(),
            hexAddress);
    // Preparing a plan must have no effect outside: not even the local addresses are asked for,
    // which would show up as an event.
    QVERIFY(journal.events().isEmpty());
}

void TestPowerOnFlow::localRoad_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QByteArray>("hexAddress");
    QTest::newRow("hyphenated") << "01-23-45-67-89-AF" << PowerOnResult::PacketsSent
                                << QByteArray("0123456789AF");
    QTest::newRow("twelve digits")
        << "0123456789af" << PowerOnResult::PacketsSent << QByteArray("0123456789AF");
    // The stored MAC is read more strictly than text for parseMacAddress: hyphens or twelve bare
    // digits, but no colons.
    QTest::newRow("colons") << "01:23:45:67:89:AF" << PowerOnResult::BadMac << QByteArray();
    QTest::newRow("empty") << "" << PowerOnResult::BadMac << QByteArray();
}

void TestPowerOnFlow::localRoad()
{
    QFETCH(QString, mac);
    QFETCH(PowerOnResult, result);
    QFETCH(QByteArray, hexAddress);
    // 4009 differs from the default of 9, so the port check below fails if the setting isn't used.
    TempStore temp(storeText({"PC-1," + mac + ","}, "[Settings]\nWakePort=4009\n"));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1", "10.0.0.2"});
    FakeHttpPoster poster(journal);
    const PowerOnOutcome outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    QCOMPARE(outcome.result, result);
    // The MAC is checked before anything else happens, so a bad one leaves no trace in the journal
    // and no entry in the outcome. The checks below expect two sends, hence the return.
    if (result == PowerOnResult::BadMac) {
        QVERIFY(journal.events().isEmpty());
        QVERIFY(outcome.sent.isEmpty());
        return;
    }
    QCOMPARE(journal.events(),
             (QStringList{"addresses", "send from 10.0.0.1", "send from 10.0.0.2"}));
    // The outcome has one entry per source address, in the order the addresses were read.
    QCOMPARE(outcome.sent.size(), 2);
    QCOMPARE(outcome.sent[1].localAddress, QByteArray("10.0.0.2"));
    QCOMPARE(outcome.sent[1].outcome, SendOutcome::Sent);
    for (const FakePacketSender::Sent& sent : sender.sent()) {
        QCOMPARE(sent.packet, expectedMagicPacket(hexAddress));
        QCOMPARE(sent.port, 4009);
    }
}

void TestPowerOnFlow::remoteRoad_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<PowerOnResult>("result");
    QTest::newRow("success") << QByteArray("SUCCESS") << true << PowerOnResult::ServiceSuccess;
    QTest::newRow("error") << QByteArray("ERROR") << true << PowerOnResult::ServiceError;
    QTest::newRow("neither") << QByteArray("OK") << true << PowerOnResult::ServiceOther;
    // The reply is empty in this row and the next, and only answered tells them apart: a finished
    // exchange with no text is ServiceOther, a broken one is ExchangeFailed.
    QTest::newRow("empty body") << QByteArray() << true << PowerOnResult::ServiceOther;
    QTest::newRow("no answer") << QByteArray() << false << PowerOnResult::ExchangeFailed;
    // A reply cut off after its first complete line counts by that line.
    QTest::newRow("cut off after the word")
        << QByteArray("SUCCESS") << false << PowerOnResult::ServiceSuccess;
}

void TestPowerOnFlow::remoteRoad()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, answered);
    QFETCH(PowerOnResult, result);
    TempStore temp(
        storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, "[Settings]\nServiceHost=power.example\n"));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    FakeHttpPoster poster(journal, reply);
    // The poster still hands over its reply and then reports failure, which is what the last row
    // needs: SUCCESS arrives although the exchange doesn't end well.
    if (!answered)
        poster.failAfterReply();
    const PowerOnOutcome outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.service, QString("http://power.example"));
    // The post is the only event. The packet sender has an address to offer, but the remote road
    // doesn't ask for it. The MAC goes out in its stored spelling.
    QCOMPARE(journal.events(), QStringList{"post power.example/pc/do_zelWakeup "
                                           "sn=ABC123&mac=01-23-45-67-89-AF /pc/do_zelWakeup"});
}

void TestPowerOnFlow::unreachableService()
{
    // A loopback port with no listener refuses the connection at once, so the real poster can be
    // tested without a server and without a long time-out.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(RawHttpServer::deadPort());
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,ABC123"},
                             "[Settings]\nServiceHost=" + QString::fromLatin1(host) + "\n"));
    Journal journal;
    FakePacketSender sender(journal, {});
    CurlHttpPoster poster;
    const PowerOnOutcome outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    QCOMPARE(outcome.result, PowerOnResult::ExchangeFailed);
    QVERIFY(outcome.reply.isEmpty());
    QCOMPARE(outcome.service, "http://" + QString::fromLatin1(host));
    // The reason must survive the way up from the poster, so that a refused connection can be told
    // from other failures.
    QCOMPARE(outcome.failure.reason, HttpFailureReason::Refused);
}

// A local press that sends nothing says so, with the words orbeck-cli prints.
void TestPowerOnFlow::localNothingSent_data()
{
    QTest::addColumn<QList<QByteArray>>("addresses");
    QTest::addColumn<QList<QByteArray>>("failing");
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QString>("text");
    // Having no address to send from gets a sentence of its own, since there is no source that
    // could be named as failed.
    QTest::newRow("no address") << QList<QByteArray>{} << QList<QByteArray>{}
                                << PowerOnResult::NothingSent
                                << "PC-1：本机没有可用的 IPv4 地址，未发送网络唤醒包";
    QTest::newRow("every send failed")
        << QList<QByteArray>{"10.0.0.1", "10.0.0.2"} << QList<QByteArray>{"10.0.0.1", "10.0.0.2"}
        << PowerOnResult::NothingSent
        << "PC-1：网络唤醒包发送失败（从 10.0.0.1：Network is unreachable、10.0.0.2：Network is "
           "unreachable）";
    // One packet that left is enough for PacketsSent, yet the text still names the source that
    // failed. A caller that looks at the result alone would miss it.
    QTest::newRow("one of two failed")
        << QList<QByteArray>{"10.0.0.1", "10.0.0.2"} << QList<QByteArray>{"10.0.0.2"}
        << PowerOnResult::PacketsSent
        << "PC-1：网络唤醒包发送失败（从 10.0.0.2：Network is unreachable）";
    // An empty text means that there is nothing to report.
    QTest::newRow("all sent") << QList<QByteArray>{"10.0.0.1"} << QList<QByteArray>{}
                              << PowerOnResult::PacketsSent << "";
}

void TestPowerOnFlow::localNothingSent()
{
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(QList<QByteArray>, failing);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,"}));
    Journal journal;
    FakePacketSender sender(journal, addresses);
    // The addresses listed as failing come back with the system's "Network is unreachable", which
    // the expected texts quote in brackets after each source.
    sender.failFrom(failing);
    FakeHttpPoster poster(journal);
    const PowerOnOutcome outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    QTEST(outcome.result, "result");
    QTEST(sendFailureText("PC-1", outcome.sent), "text");
}

// With --repeat a source that fails fails in every round: the message names it once, with the
// sources that failed in the order they first did.
void TestPowerOnFlow::repeatedFailureNamedOnce()
{
    const QList<PacketSent> sent{{"10.0.0.2", SendOutcome::SendFailed, ENETUNREACH},
                                 {"10.0.0.1", SendOutcome::Sent, 0},
                                 {"10.0.0.3", SendOutcome::NotSent, 0},
                                 {"10.0.0.2", SendOutcome::SendFailed, ENETUNREACH},
                                 {"10.0.0.1", SendOutcome::Sent, 0},
                                 {"10.0.0.3", SendOutcome::NotSent, 0}};
    QCOMPARE(sendFailureText("PC-1", sent),
             "PC-1：网络唤醒包发送失败（从 10.0.0.2：Network is unreachable、10.0.0.3）");
}

// Without a service, or with one the setting can't name, a press sends nothing at all.
void TestPowerOnFlow::noServiceSendsNothing_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("not set") << "" << PowerOnResult::NoService
                             << loadString(StringId::IDS_SERVICE_NOT_SET);
    // A key that is present but empty counts as not set and gives the same message as a missing
    // one.
    QTest::newRow("empty") << "[Settings]\nServiceHost=\n"
                           << PowerOnResult::NoService << loadString(StringId::IDS_SERVICE_NOT_SET);
    // The message quotes the setting as it was written, so the user can find the text to correct.
    QTest::newRow("another scheme")
        << "[Settings]\nServiceHost=ftp://relay.lan\n"
        << PowerOnResult::BadService
        << loadString(StringId::IDS_SERVICE_BAD_SCHEME).arg("ftp://relay.lan");
    QTest::newRow("a path") << "[Settings]\nServiceHost=relay.lan/pc\n"
                            << PowerOnResult::BadService
                            << loadString(StringId::IDS_SERVICE_HAS_PATH).arg("relay.lan/pc");
}

void TestPowerOnFlow::noServiceSendsNothing()
{
    QFETCH(QString, settings);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,ABC123"}, settings));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1"});
    // The poster would answer SUCCESS, so a press that went through by mistake could not pass for
    // a refused one.
    FakeHttpPoster poster(journal, "SUCCESS");
    const PowerOnOutcome outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    QTEST(outcome.result, "result");
    // When the service is refused, this field holds the message to show. When a post is made, it
    // holds the service's URL, as remoteRoad checks.
    QTEST(outcome.service, "message");
    QVERIFY(journal.events().isEmpty());
}

// The local road's options: where from, where to, and how often.
void TestPowerOnFlow::wakeLocally_data()
{
    QTest::addColumn<QList<QByteArray>>("sources");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<int>("repeat");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("defaults: every address to the broadcast")
        << QList<QByteArray>() << QByteArray("255.255.255.255") << 1
        << QStringList{"addresses", "send from 10.0.0.1", "send from 10.0.0.2"};
    // With a source given, the machine's own addresses are not read: the "addresses" event is
    // missing.
    QTest::newRow("one source, directed broadcast")
        << QList<QByteArray>{"10.0.0.2"} << QByteArray("10.0.0.255") << 1
        << QStringList{"send from 10.0.0.2"};
    // The addresses are read once, before the first round, and the same list serves all three
    // rounds: one event and 3 × 2 sends.
    QTest::newRow("three rounds") << QList<QByteArray>() << QByteArray("255.255.255.255") << 3
                                  << QStringList{"addresses",          "send from 10.0.0.1",
                                                 "send from 10.0.0.2", "send from 10.0.0.1",
                                                 "send from 10.0.0.2", "send from 10.0.0.1",
                                                 "send from 10.0.0.2"};
}

void TestPowerOnFlow::wakeLocally()
{
    QFETCH(QList<QByteArray>, sources);
    QFETCH(QByteArray, destination);
    QFETCH(int, repeat);
    QFETCH(QStringList, events);
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1", "10.0.0.2"});
    LocalWakeOptions options;
    // Again not the default, so that a port lost on the way would be noticed.
    options.port = 7;
    options.destination = destination.toStdString();
    for (const QByteArray& source : sources)
        options.sources.push_back(source.toStdString());
    options.repeat = repeat;
    // Kept short because the row with three rounds really waits between them.
    options.repeatGap = std::chrono::milliseconds(20);
    // The :: reaches the free function past the slot of the same name. The braces give the address
    // 01 02 03 04 05 06, written as 010203040506 in the check below.
    const QList<PacketSent> sent = ::wakeLocally(sender, {1, 2, 3, 4, 5, 6}, options);
    QCOMPARE(journal.events(), events);
    // The returned list and the fake's own record must agree, one entry per packet and round.
    QCOMPARE(sent.size(), sender.sent().size());
    for (const FakePacketSender::Sent& one : sender.sent()) {
        QCOMPARE(one.packet, expectedMagicPacket("010203040506"));
        QCOMPARE(one.port, 7);
        QCOMPARE(one.destination, destination);
    }
}

// Every caller's local road goes through run, with its options, and sends to the MAC read once by
// Prepare: the entry's text is not read again after the press.
void TestPowerOnFlow::runTakesTheOptions_data()
{
    QTest::addColumn<QString>("name"); // empty: a plan for the address given outright
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("hexAddress");
    QTest::newRow("a stored computer")
        << "PC-1" << PowerOnResult::PacketsSent
        << QStringList{"send from 10.0.0.2", "send from 10.0.0.2"} << QByteArray("0123456789AF");
    // No store is involved in this row: the plan is made from six bytes, and run treats it like a
    // stored computer on the local road.
    QTest::newRow("an address given")
        << "" << PowerOnResult::PacketsSent
        << QStringList{"send from 10.0.0.2", "send from 10.0.0.2"} << QByteArray("A1B2C3D4E5F6");
    QTest::newRow("not listed") << "PC-9" << PowerOnResult::NotListed << QStringList()
                                << QByteArray();
    QTest::newRow("a stored MAC that can't be read")
        << "PC-2" << PowerOnResult::BadMac << QStringList() << QByteArray();
}

void TestPowerOnFlow::runTakesTheOptions()
{
    QFETCH(QString, name);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, hexAddress);
    // The store says port 4009 and the options below say 7. The sends are expected on 7, so
    // options passed to run win over the setting in the plan.
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,", "PC-2,01:23:45:67:89:AF,"},
                             "[Settings]\nWakePort=4009\n"));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1", "10.0.0.2"});
    FakeHttpPoster poster(journal);
    const PowerOnFlow flow(sender, poster);
    // A name that isn't listed still gives a plan; it is run that answers NotListed, without
    // sending.
    PowerOnPlan plan = name.isEmpty() ? planForAddress({0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6})
                                      : flow.prepare(temp.store(), name);
    // Spoils the text after the address has been read. If run read it again, the rows that expect
    // packets would end in BadMac.
    plan.entry.mac = "not a MAC";
    LocalWakeOptions options;
    options.port = 7;
    options.destination = "10.0.0.255";
    // The sender offers two addresses, but just the given one may be used. With repeat at 2 that
    // makes the two identical events in the table.
    options.sources = {"10.0.0.2"};
    options.repeat = 2;
    options.repeatGap = std::chrono::milliseconds(10);
    const PowerOnOutcome outcome = flow.run(plan, options);
    QTEST(outcome.result, "result");
    QCOMPARE(journal.events(), events);
    // The events can be counted as sends here because a given source leaves out the "addresses"
    // event.
    QCOMPARE(outcome.sent.size(), events.size());
    for (const FakePacketSender::Sent& one : sender.sent()) {
        QCOMPARE(one.packet, expectedMagicPacket(hexAddress));
        QCOMPARE(one.port, 7);
        QCOMPARE(one.destination, QByteArray("10.0.0.255"));
    }
}

// The window's press with IPv6 in play: the WakeIPv6 setting adds one all-nodes send per IPv6
// interface to the IPv4 sends; an IPv6 destination is one send from the source the system picks;
// and every send that fails is named in the failure report, the interface's as an address's.
void TestPowerOnFlow::ipv6Sends_data()
{
    QTest::addColumn<QString>("storeExtra");
    QTest::addColumn<QList<QByteArray>>("interfaces");
    QTest::addColumn<QList<QByteArray>>("failing");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<QByteArray>>("destinations");
    QTest::addColumn<QStringList>("failed"); // each failed send's source once, in order
    const QList<QByteArray> two{"eth0", "wlan0"};
    const QByteArray all = "255.255.255.255";
    const QStringList ipv4Only{"addresses", "send from 10.0.0.1", "send from 10.0.0.2"};
    // The interfaces exist in this row, but "ipv6 interfaces" is missing from the events: without
    // the setting the sender isn't asked for them.
    QTest::newRow("no setting: IPv4 only, IPv6 not even asked")
        << "" << two << QList<QByteArray>() << ipv4Only << QList<QByteArray>{all, all}
        << QStringList();
    QTest::newRow("setting off") << "[Settings]\nWakeIPv6=0\n"
                                 << two << QList<QByteArray>() << ipv4Only
                                 << QList<QByteArray>{all, all} << QStringList();
    // Of the spellings tried here, 1 and true switch the setting on. 0 and yes leave it off, and
    // yes is not reported as a mistake.
    QTest::newRow("setting unreadable: off")
        << "[Settings]\nWakeIPv6=yes\n"
        << two << QList<QByteArray>() << ipv4Only << QList<QByteArray>{all, all} << QStringList();
    // Both lists are fetched before the first packet, then the IPv4 sends go out, then the IPv6
    // ones. The interface is the source of the send and also the zone after the % in its
    // destination.
    QTest::newRow("setting on: all nodes on each IPv6 interface too")
        << "[Settings]\nWakeIPv6=1\n"
        << two << QList<QByteArray>()
        << QStringList{"addresses",          "ipv6 interfaces", "send from 10.0.0.1",
                       "send from 10.0.0.2", "send from eth0",  "send from wlan0"}
        << QList<QByteArray>{all, all, "ff02::1%eth0", "ff02::1%wlan0"} << QStringList();
    // The failed send is in the events and destinations too, because the attempt was made; what
    // marks it is its outcome.
    QTest::newRow("setting on, one interface fails: named")
        << "[Settings]\nWakeIPv6=true\n"
        << two << QList<QByteArray>{"wlan0"}
        << QStringList{"addresses",          "ipv6 interfaces", "send from 10.0.0.1",
                       "send from 10.0.0.2", "send from eth0",  "send from wlan0"}
        << QList<QByteArray>{all, all, "ff02::1%eth0", "ff02::1%wlan0"} << QStringList{"wlan0"};
    // The IPv4 packets go out as usual. The missing IPv6 part is added to the outcome as an entry
    // under ff02::1 that never reached the sender, so the report can mention it.
    QTest::newRow("setting on, no IPv6 interface: said so")
        << "[Settings]\nWakeIPv6=1\n"
        << QList<QByteArray>() << QList<QByteArray>()
        << QStringList{"addresses", "ipv6 interfaces", "send from 10.0.0.1", "send from 10.0.0.2"}
        << QList<QByteArray>{all, all} << QStringList{"ff02::1"};
    // The computer's own line in ComputerOptions starts with the destination. As it is IPv6, the
    // source is written as :: and the local IPv4 addresses are not read.
    QTest::newRow("IPv6 destination: one send, no IPv4 source asked")
        << "[ComputerOptions]\nPC-1=2001:db8::7,,\n"
        << two << QList<QByteArray>() << QStringList{"send from ::"}
        << QList<QByteArray>{"2001:db8::7"} << QStringList();
    // The send to the destination fails in this row, and the all-nodes send on eth0 follows all
    // the same: one failure doesn't end the round.
    QTest::newRow("IPv6 destination and the setting")
        << "[ComputerOptions]\nPC-1=2001:db8::7,,\n[Settings]\nWakeIPv6=1\n"
        << QList<QByteArray>{"eth0"} << QList<QByteArray>{"::"}
        << QStringList{"ipv6 interfaces", "send from ::", "send from eth0"}
        << QList<QByteArray>{"2001:db8::7", "ff02::1%eth0"} << QStringList{"::"};
    // Events and destinations are both empty, yet :: is listed as failed: the outcome gets its
    // entry without the sender being called.
    QTest::newRow("link-local destination whose interface is gone: named, nothing sent")
        << "[ComputerOptions]\nPC-1=fe80::7%nosuch0,,\n"
        << two << QList<QByteArray>() << QStringList() << QList<QByteArray>() << QStringList{"::"};
}

void TestPowerOnFlow::ipv6Sends()
{
    QFETCH(QString, storeExtra);
    QFETCH(QList<QByteArray>, interfaces);
    QFETCH(QList<QByteArray>, failing);
    QFETCH(QStringList, events);
    QFETCH(QList<QByteArray>, destinations);
    QFETCH(QStringList, failed);
    TempStore temp(storeText({"PC-1,01-23-45-67-89-AF,"}, storeExtra));
    Journal journal;
    FakePacketSender sender(journal, {"10.0.0.1", "10.0.0.2"});
    sender.setIPv6Interfaces(interfaces);
    // Takes interface names and :: as well as IPv4 addresses, since each of them can stand as the
    // source of a send.
    sender.failFrom(failing);
    FakeHttpPoster poster(journal);
    const PowerOnOutcome outcome =
        PowerOnFlow(sender, poster).powerOn(temp.store(), QStringLiteral("PC-1"));
    QCOMPARE(journal.events(), events);
    QList<QByteArray> sentTo;
    for (const FakePacketSender::Sent& one : sender.sent()) {
        QCOMPARE(one.packet, expectedMagicPacket("0123456789AF"));
        sentTo.append(one.destination);
    }
    // Compares the order as well as the set, including the attempts that failed.
    QCOMPARE(sentTo, destinations);
    // Gathers the sources that didn't send, each once and in the order they first appear, from the
    // same list that the report is made of.
    QStringList failedSeen;
    for (const PacketSent& one : outcome.sent) {
        if (one.outcome != SendOutcome::Sent && !failedSeen.contains(one.localAddress))
            failedSeen.append(QString::fromLatin1(one.localAddress));
    }
    QCOMPARE(failedSeen, failed);
    const QString report = sendFailureText(QStringLiteral("PC-1"), outcome.sent);
    // The report is empty exactly when no source failed, so a caller can use it to decide whether
    // there is something to show.
    QCOMPARE(report.isEmpty(), failed.isEmpty());
    // Looks for the source names alone. The exact wording is pinned down in localNothingSent and
    // repeatedFailureNamedOnce.
    for (const QString& source : std::as_const(failed))
        QVERIFY2(report.contains(source), qPrintable(report));
}

QTEST_GUILESS_MAIN(TestPowerOnFlow)
#include "tst_poweronflow.moc"
