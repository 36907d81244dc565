/*
 * Checks the reading of hardware addresses from text, the building of the magic packet, and the
 * sending of it through real sockets. The text tests are table driven: a _data slot fills rows,
 * and the slot of the same name runs once per row, with an empty expected value meaning that the
 * text must be refused. The socket tests build their packet from one sample address and compare
 * what a receiver got with the expected bytes. One of them stays on loopback, the other broadcasts
 * inside network namespaces, and both capture the printed text because it is part of what is
 * promised.
 */
#include "base/magicpacket.h"
#include "base/packetbroadcast.h"
#include "core/list/macaddress.h"
#include "core/wake/localaddresses.h"
#include "core/wake/wakenetwork.h"
#include "magicpackets.h"
#include "netns.h"
#include "stdcapture.h"

#include <cerrno>
#include <QTest>
#include <unistd.h>

// Lets a SendOutcome be a column of a test table, since QtTest looks the column's type up through
// the metatype system.
Q_DECLARE_METATYPE(SendOutcome)

namespace {

// Makes a deep copy of the packet as a QByteArray, so that QCOMPARE can compare it and print it on
// a mismatch.
QByteArray bytesOf(const MagicPacket& packet)
{
    return QByteArray(reinterpret_cast<const char*>(packet.data()), packet.size());
}

// The expected columns hold the same address without hyphens, 0123456789AF. Change the two
// together.
const QByteArray kMac = "01-23-45-67-89-AF";

} // namespace

class TestMagicPacket : public QObject
{
    Q_OBJECT
private slots:
    void readMacAddress_data();
    void readMacAddress();
    void parseMacAddress_data();
    void parseMacAddress();
    void buildMagicPacket_data();
    void buildMagicPacket();
    void sendOnLoopback_data();
    void sendOnLoopback();
    void broadcastFromEveryLocalAddress();
};

void TestMagicPacket::readMacAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hexAddress"); // empty: not readable

    QTest::newRow("stored form") << kMac << QByteArray("0123456789AF");
    QTest::newRow("lower case") << QByteArray("01-23-45-67-89-af") << QByteArray("0123456789AF");
    QTest::newRow("one digit each") << QByteArray("a-b-c-d-e-f") << QByteArray("0A0B0C0D0E0F");
    // After the sixth field has its two digits the reading stops, so AFF gives AF and the last F
    // is dropped like any other trailing text.
    QTest::newRow("third digit in the sixth field is trailing")
        << QByteArray("01-23-45-67-89-AFF") << QByteArray("0123456789AF");
    QTest::newRow("trailing text")
        << QByteArray("01-23-45-67-89-AF, office") << QByteArray("0123456789AF");
    // The tolerance at the end doesn't reach the earlier fields: 012 is refused, not cut to 01.
    QTest::newRow("three-digit field among the first five")
        << QByteArray("012-34-56-78-9A-BC") << QByteArray();
    QTest::newRow("twelve digits") << QByteArray("0123456789AF") << QByteArray("0123456789AF");
    QTest::newRow("twelve digits, lower case")
        << QByteArray("0123456789af") << QByteArray("0123456789AF");
    // Without hyphens the length must be exactly twelve digits. Eleven, thirteen, or twelve and a
    // blank are refused, unlike the hyphenated form, which lets text follow.
    QTest::newRow("eleven digits") << QByteArray("0123456789A") << QByteArray();
    QTest::newRow("thirteen digits") << QByteArray("0123456789AFF") << QByteArray();
    QTest::newRow("twelve digits and text") << QByteArray("0123456789AF ") << QByteArray();
    QTest::newRow("twelve with a G") << QByteArray("0123456789AG") << QByteArray();
    QTest::newRow("colons") << QByteArray("01:23:45:67:89:AF") << QByteArray();
    QTest::newRow("five fields") << QByteArray("01-23-45-67-89") << QByteArray();
    QTest::newRow("empty field") << QByteArray("01--45-67-89-AF") << QByteArray();
    QTest::newRow("leading blank") << QByteArray(" 01-23-45-67-89-AF") << QByteArray();
    QTest::newRow("not hex") << QByteArray("0G-23-45-67-89-AF") << QByteArray();
    QTest::newRow("empty") << QByteArray("") << QByteArray();
}

void TestMagicPacket::readMacAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hexAddress);
    const std::optional<MacAddress> address =
        parseMacText(std::string_view(text), MacSpelling::LooseHyphens);
    // Refused rows end here in effect: an empty expected value must go with an empty optional, and
    // only a present address is looked into below.
    QCOMPARE(address.has_value(), !hexAddress.isEmpty());
    if (address) {
        const QByteArray bytes(reinterpret_cast<const char*>(address->data()), address->size());
        // toHex gives lower-case digits, hence the toUpper before comparing with the upper-case
        // column.
        QCOMPARE(bytes.toHex().toUpper(), hexAddress);
    }
}

void TestMagicPacket::parseMacAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("formatted"); // empty: not readable
    const QString mac = "00-11-22-AA-BB-CC";
    QTest::newRow("colons") << "00:11:22:aa:bb:cc" << mac;
    QTest::newRow("hyphens") << "00-11-22-AA-BB-CC" << mac;
    QTest::newRow("dots") << "0011.22aa.bbcc" << mac;
    QTest::newRow("bare") << "001122AABBCC" << mac;
    // One kind of separator must be used throughout, although colons and hyphens are each accepted
    // alone.
    QTest::newRow("mixed separators") << "00:11-22:aa:bb:cc" << QString();
    QTest::newRow("five fields") << "00:11:22:33:44" << QString();
    // The digits add up to twelve (1 + 4 × 2 + 3), so a reader that merely dropped the separators
    // and counted would accept this. The width of the fields has to be checked too.
    QTest::newRow("one-digit field") << "0:11:22:33:44:555" << QString();
    // Twelve digits again, but grouped 2, 6 and 4 where the dotted form wants 4, 4 and 4.
    QTest::newRow("dots in the wrong place") << "00.1122aa.bbcc" << QString();
    QTest::newRow("not hex") << "00:11:22:33:44:GG" << QString();
    QTest::newRow("blank after") << "001122AABBCC " << QString();
    // Twelve characters that Unicode counts as digits and letters of full width. Only the ASCII
    // ones are hex digits here.
    QTest::newRow("full-width digits") << "００１１２２ＡＡＢＢＣＣ" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestMagicPacket::parseMacAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, formatted);
    // The leading :: is needed, because inside the class the plain name finds the test slot and
    // not the function under test.
    const std::optional<MacAddress> address = ::parseMacAddress(text);
    QCOMPARE(address.has_value(), !formatted.isEmpty());
    if (address)
        QCOMPARE(formatMacAddress(*address), formatted);
}

void TestMagicPacket::buildMagicPacket_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hexAddress");
    QTest::newRow("stored form") << kMac << QByteArray("0123456789AF");
    QTest::newRow("one digit each") << QByteArray("a-b-c-d-e-f") << QByteArray("0A0B0C0D0E0F");
    QTest::newRow("all bits") << QByteArray("FF-FF-FF-FF-FF-FF") << QByteArray("FFFFFFFFFFFF");
}

void TestMagicPacket::buildMagicPacket()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hexAddress);
    const std::optional<MacAddress> address =
        parseMacText(std::string_view(text), MacSpelling::LooseHyphens);
    // The address is dereferenced next, which an empty optional does not allow. QVERIFY leaves the
    // slot first.
    QVERIFY(address);
    const QByteArray packet = bytesOf(::buildMagicPacket(*address));
    // Six bytes of FF and sixteen copies of the six-byte address: 6 + 16 × 6 = 102.
    QCOMPARE(packet.size(), 102);
    QCOMPARE(packet, expectedMagicPacket(hexAddress));
}

// The socket part on loopback: bound to 127.0.0.1 and sent to 127.0.0.1, never a broadcast.
void TestMagicPacket::sendOnLoopback_data()
{
    QTest::addColumn<QByteArray>("localAddress");
    QTest::addColumn<bool>("portZero");
    QTest::addColumn<SendOutcome>("outcome");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<int>("error"); // the system's error number handed back

    QTest::newRow("sent") << QByteArray("127.0.0.1") << false << SendOutcome::Sent
                          << QByteArray("Magic packet send!") << QByteArray() << 0;
    // Linux refuses datagrams to port 0 with EINVAL.
    QTest::newRow("port 0 is refused")
        << QByteArray("127.0.0.1") << true << SendOutcome::SendFailed << QByteArray()
        << QByteArray("Magic packet send error: 22") << EINVAL;
    // The bind fails; nothing leaves the machine.
    QTest::newRow("address not on this machine")
        << QByteArray("192.0.2.77") << false << SendOutcome::NotSent << QByteArray() << QByteArray()
        << EADDRNOTAVAIL;
    // A host name is not looked up as a local address. It gives NotSent like the failed bind
    // above, but with error 0, as there is no system error to hand back.
    QTest::newRow("not an address") << QByteArray("localhost") << false << SendOutcome::NotSent
                                    << QByteArray() << QByteArray() << 0;
}

void TestMagicPacket::sendOnLoopback()
{
    QFETCH(QByteArray, localAddress);
    QFETCH(bool, portZero);
    QFETCH(SendOutcome, outcome);

    // The receiver comes first: its port is needed for the target, and UDP keeps nothing for a
    // socket that isn't open yet.
    const std::unique_ptr<UdpReceiver> receiver = UdpReceiver::openOnLoopback();
    QVERIFY(receiver);
    const MagicPacket packet =
        ::buildMagicPacket(*parseMacText(std::string_view(kMac), MacSpelling::LooseHyphens));
    MagicPacketTarget target;
    target.port = portZero ? 0 : receiver->port();
    target.address = "127.0.0.1";

    StdCapture out(stdout);
    StdCapture err(stderr);
    // Starts at -1, a value no row expects, so a row that expects 0 passes only if the call really
    // wrote it.
    int error = -1;
    const SendOutcome result =
        sendMagicPacketFrom(localAddress.constData(), packet, target, {}, &error);
    QTEST(err.finish(), "err");
    QTEST(out.finish(), "out");
    QCOMPARE(result, outcome);
    QTEST(error, "error");

    // The rows that expect no datagram pass 0, so they don't spend the long wait on something that
    // must not come.
    const std::optional<Datagram> datagram =
        receiver->receive(outcome == SendOutcome::Sent ? 5000 : 0);
    QCOMPARE(datagram.has_value(), outcome == SendOutcome::Sent);
    if (datagram) {
        QCOMPARE(datagram->data, bytesOf(packet));
        QCOMPARE(datagram->source, QByteArray("127.0.0.1"));
        // The sender asks for no particular source port, so the system has to have picked one.
        QVERIFY(datagram->sourcePort != 0);
    }
}

// The real broadcast, inside two namespaces of this test: the sender side has two addresses that
// are up, one that is down and loopback; a receiver on port 9 on the other side sees every packet.
void TestMagicPacket::broadcastFromEveryLocalAddress()
{
    ORBECK_NETNS_PAIR(netns);
    const std::unique_ptr<UdpReceiver> receiver = UdpReceiver::openIn(netns.receiver(), 9);
    QVERIFY(receiver);

    const MagicPacket packet =
        ::buildMagicPacket(*parseMacText(std::string_view(kMac), MacSpelling::LooseHyphens));
    QList<QByteArray> addresses;
    StdCapture out(stdout);
    // The lambda only collects results. A failing QCOMPARE in it would return from the lambda and
    // let the test run on, so the checks follow outside.
    const bool entered = runInNetns(netns.sender(), [&] {
        SystemPacketSender sender;
        addresses = sender.readLocalAddresses();
        for (const QByteArray& address : addresses) {
            int error = 0;
            sender.send(address.constData(), packet, MagicPacketTarget{}, error);
        }
    });
    const QByteArray written = out.finish();
    QVERIFY(entered);
    QCOMPARE(addresses, NetnsPair::senderAddresses());
    // The text is printed once per packet and without a line break, so two addresses give it twice
    // in a row.
    QCOMPARE(written, QByteArray("Magic packet send!Magic packet send!"));

    // Packets are expected in the order they were sent, so the nth one received must come from the
    // nth address.
    for (const QByteArray& source : NetnsPair::senderAddresses()) {
        const std::optional<Datagram> datagram = receiver->receive(5000);
        QVERIFY2(datagram, source.constData());
        QCOMPARE(datagram->data.size(), 102);
        QCOMPARE(datagram->data, expectedMagicPacket("0123456789AF"));
        QCOMPARE(datagram->source, source);
        QCOMPARE(datagram->destination, QByteArray("255.255.255.255"));
        QVERIFY(datagram->sourcePort != 0);
    }
    // A further packet, say from the loopback address or the one that is down, would still turn up
    // here.
    QVERIFY(!receiver->receive(200));
}

// Runs without a GUI application object, so the test needs no display.
QTEST_GUILESS_MAIN(TestMagicPacket)
#include "tst_magicpacket.moc"
