/*
 * Follows a computer's delivery options, that is destination, port and password, from text to what
 * is sent. The first slots check the parsing of each part and of all three together. The next ones
 * take the options through the settings store, where they sit in a section of their own keyed by
 * the computer's name, and through the XML list file. The last ones press the power-on flow with a
 * fake sender and a fake poster, and check the form that carries port and password to the service.
 * An option left out is an empty text or port 0 throughout.
 */
#include "base/magicpacket.h"
#include "base/secureon.h"
#include "base/wakedestination.h"
#include "core/list/computerimport.h"
#include "core/list/deliveryoptions.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/wake/poweron.h"
#include "core/wake/wakeform.h"
#include "core/xmlfile/listfile.h"
#include "fakenetwork.h"
#include "magicpackets.h"
#include "tempstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Has the shape of a MAC address and is read as six hex bytes. The store, the list file and the
// form carry it as this text; only the packet carries the bytes.
const QString kPassword6 = QStringLiteral("A1-B2-C3-D4-E5-F6");

// All entries share one MAC and have no SN, so they differ only in name and options. Names in one
// list have to differ, because the options are stored under the name.
ComputerEntry entryWith(const QString& name, const DeliveryOptions& options)
{
    ComputerEntry entry{name, QStringLiteral("00-11-22-33-44-55"), QString()};
    entry.options = options;
    return entry;
}

// Gives the permission bits alone, without the file type. A failing stat gives 0, which passes
// neither the comparison with 0600 nor the test of 0044, so a file that is absent fails the check.
mode_t modeOf(const QString& path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

class TestDeliveryOptions : public QObject
{
    Q_OBJECT
private slots:
    void secureOnPassword_data();
    void secureOnPassword();
    void packetCarriesThePassword_data();
    void packetCarriesThePassword();
    void destinationKind_data();
    void destinationKind();
    void destinationInterface_data();
    void destinationInterface();
    void readDeliveryOptions_data();
    void readDeliveryOptions();

    void storeKeepsListValuesAsTheyWere();
    void storeKeyedByNameWithAwkwardCharacters();
    void renameMovesTheOptions();
    void deleteDropsTheOptions();
    void importBringsTheOptions();
    void exportWritesThemAsAttributes();
    void passwordMakesTheStoreOwnerOnly();

    void pressSendsWithTheOptions();
    void wakeFormCarriesPortAndPassword();
    void wakeFormRefusesBadOptions_data();
    void wakeFormRefusesBadOptions();
};

void TestDeliveryOptions::secureOnPassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // empty: refused
    QTest::newRow("six, hyphens") << kPassword6 << QByteArray::fromHex("A1B2C3D4E5F6");
    QTest::newRow("six, colons, lower case")
        << "a1:b2:c3:d4:e5:f6" << QByteArray::fromHex("A1B2C3D4E5F6");
    QTest::newRow("six, bare") << "A1B2C3D4E5F6" << QByteArray::fromHex("A1B2C3D4E5F6");
    // Four fields are decimal, six are hex: 192, 168, 1, 10 become C0 A8 01 0A.
    QTest::newRow("four, dotted") << "192.168.1.10" << QByteArray::fromHex("C0A8010A");
    // Four zero bytes are a real password and must stay distinct from having none.
    QTest::newRow("four, zeros") << "0.0.0.0" << QByteArray::fromHex("00000000");
    QTest::newRow("four, 255") << "255.255.255.255" << QByteArray::fromHex("FFFFFFFF");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("four, one past 255") << "1.2.3.256" << QByteArray();
    QTest::newRow("three fields") << "1.2.3" << QByteArray();
    QTest::newRow("five fields") << "1.2.3.4.5" << QByteArray();
    // The value 4 would fit a byte; the field is refused for its width of four digits.
    QTest::newRow("four digits in a field") << "1.2.3.0004" << QByteArray();
    QTest::newRow("empty field") << "1..3.4" << QByteArray();
    QTest::newRow("five bytes as a MAC") << "A1-B2-C3-D4-E5" << QByteArray();
    // The parser does not trim. Blanks around typed text are taken off earlier, in
    // readDeliveryOptions.
    QTest::newRow("blank after") << "1.2.3.4 " << QByteArray();
    QTest::newRow("sign") << "+1.2.3.4" << QByteArray();
}

void TestDeliveryOptions::secureOnPassword()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const std::optional<SecureOnPassword> password = parseSecureOnText(text.toStdString());
    QCOMPARE(password.has_value(), !bytes.isEmpty());
    // The two functions differ on empty text: the parser finds no password in it, but the check
    // accepts it, because leaving the field empty is allowed.
    QCOMPARE(checkSecureOnPassword(text), text.isEmpty() || !bytes.isEmpty());
    if (!password)
        return;
    // The length says how many of the stored bytes count, 4 or 6, so the comparison stops there.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(password->bytes.data()),
                        qsizetype(password->length)),
             bytes);
}

// A magic packet is 6 bytes of FF and the MAC 16 times, 6 + 16 x 6 = 102. The password adds its
// own length: 102 + 6 = 108 and 102 + 4 = 106.
void TestDeliveryOptions::packetCarriesThePassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("size");
    QTest::newRow("none: the classic 102 bytes") << QString() << 102;
    QTest::newRow("six bytes: 108") << kPassword6 << 108;
    QTest::newRow("four bytes: 106") << "10.20.30.40" << 106;
}

void TestDeliveryOptions::packetCarriesThePassword()
{
    QFETCH(QString, password);
    QFETCH(int, size);
    const MacAddress mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::optional<SecureOnPassword> parsed = parseSecureOnText(password.toStdString());
    // The empty text of the first row parses to nothing, so the builder gets a null pointer and
    // must then add no bytes.
    const MagicPacket packet = buildMagicPacket(mac, parsed ? &*parsed : nullptr);
    QCOMPARE(int(packet.size()), size);
    const QByteArray bytes(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size()));
    // The classic packet first, whatever follows.
    QCOMPARE(bytes.first(102),
             QByteArray(reinterpret_cast<const char*>(buildMagicPacket(mac).data()), 102));
    if (parsed) {
        // The password follows at offset 102 with no separator or length field, so sliced(102) has
        // to equal it exactly, with nothing behind it.
        QCOMPARE(bytes.sliced(102), QByteArray(reinterpret_cast<const char*>(parsed->bytes.data()),
                                               qsizetype(parsed->length)));
    }
}

void TestDeliveryOptions::destinationKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind"); // -1: refused
    const int ipv4 = int(DestinationKind::IPv4);
    const int host = int(DestinationKind::HostName);
    QTest::newRow("directed broadcast") << "192.168.1.255" << ipv4;
    QTest::newRow("unicast") << "10.0.0.7" << ipv4;
    QTest::newRow("short name") << "nas" << host;
    QTest::newRow("dotted name") << "nas.home.example" << host;
    QTest::newRow("name with digits and hyphens") << "pc-01.lan" << host;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("three fields of digits") << "192.168.1" << -1;
    QTest::newRow("field past 255") << "192.168.1.256" << -1;
    QTest::newRow("leading dash: no option") << "-oProxy" << -1;
    QTest::newRow("space") << "my nas" << -1;
    QTest::newRow("underscore") << "my_nas" << -1;
    QTest::newRow("scheme") << "http://nas" << -1;
    QTest::newRow("empty label") << "nas..lan" << -1;
    QTest::newRow("comma") << "nas,9" << -1;
    // A DNS label holds at most 63 characters.
    QTest::newRow("64-character label") << QString(64, u'a') << -1;
    const int ipv6 = int(DestinationKind::IPv6);
    QTest::newRow("IPv6 global") << "2001:db8::7" << ipv6;
    QTest::newRow("IPv6 written out") << "2001:0db8:0000:0000:0000:0000:0000:0007" << ipv6;
    QTest::newRow("IPv6 link-local with its interface") << "fe80::1%eth0" << ipv6;
    QTest::newRow("IPv6 unknown interface: the text is fine, the check is later")
        << "fe80::1%nosuch0" << ipv6;
    QTest::newRow("IPv6 all nodes with its interface") << "ff02::1%eth0" << ipv6;
    // Link-local addresses can exist on every link, so without an interface it is not clear where
    // to send. A global address is the reverse case: the next row refuses a scope on it.
    QTest::newRow("IPv6 link-local without a scope") << "fe80::1" << -1;
    QTest::newRow("IPv6 global with a scope") << "2001:db8::7%eth0" << -1;
    QTest::newRow("IPv6 empty scope") << "fe80::1%" << -1;
    QTest::newRow("IPv6 two scopes") << "fe80::1%eth0%eth1" << -1;
    QTest::newRow("IPv6 scope with a slash") << "fe80::1%eth/0" << -1;
    QTest::newRow("IPv6 scope with a space") << "fe80::1%eth 0" << -1;
    // Linux interface names have at most 15 characters, so 16 can't name one.
    QTest::newRow("IPv6 scope past 15 characters") << "fe80::1%" + QString(16, u'e') << -1;
    QTest::newRow("IPv6 in brackets") << "[2001:db8::7]" << -1;
    QTest::newRow("IPv6 with a port") << "[2001:db8::7]:9" << -1;
    QTest::newRow("IPv6 unspecified") << "::" << -1;
    QTest::newRow("IPv6 mapped IPv4: written as IPv4") << "::ffff:192.0.2.7" << -1;
    QTest::newRow("IPv6 too many groups") << "1:2:3:4:5:6:7:8:9" << -1;
    QTest::newRow("IPv6 prefix length") << "2001:db8::/64" << -1;
}

// A scope names an interface of this machine, or nothing is sent: the entry's check says so, the
// send to it is refused; a list from another machine still keeps the value (see checkDestination).
void TestDeliveryOptions::destinationInterface_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("resolved"); // empty: nothing
    const int none = int(DeliveryFault::None);
    // Expects the loopback interface to be called lo, as on Linux. The resolved text keeps its
    // scope.
    QTest::newRow("loopback exists") << "fe80::1%lo" << none << "fe80::1%lo";
    QTest::newRow("unknown interface")
        << "fe80::1%nosuch0" << int(DeliveryFault::UnknownInterface) << "";
    QTest::newRow("no scope at all") << "2001:db8::7" << none << "2001:db8::7";
    QTest::newRow("IPv4 untouched") << "192.0.2.7" << none << "192.0.2.7";
}

void TestDeliveryOptions::destinationInterface()
{
    QFETCH(QString, text);
    QFETCH(int, fault);
    QFETCH(QString, resolved);
    // The text check passes in every row, the unknown interface included: it looks at the form
    // only, not at the interfaces of this machine.
    QVERIFY(checkDestination(text));
    DeliveryFault found = DeliveryFault::None;
    // The leading :: picks the free function, because inside the class the plain name means the
    // test slot. Comparing with 0 relies on DeliveryFault::None being the zero of its enum.
    QVERIFY(::readDeliveryOptions(text, {}, {}, found).has_value() == (fault == 0));
    QCOMPARE(int(found), fault);
    // With nosuch0 nothing comes back, which the next line turns into an empty text to compare
    // with the row.
    const std::optional<std::string> address = resolveDestination(text.toStdString());
    QCOMPARE(address ? QString::fromStdString(*address) : QString(), resolved);
    // Kept for the send, which then reports the missing interface.
    LocalWakeOptions road;
    applyDeliveryOptions({text, 0, {}}, road);
    QCOMPARE(QString::fromStdString(road.destination), text);
}

void TestDeliveryOptions::destinationKind()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    const std::optional<DestinationKind> found = ::destinationKind(text.toStdString());
    // A refusal comes back as no value and is mapped to -1, which no kind may use as its own
    // number.
    QCOMPARE(found ? int(*found) : -1, kind);
    // Empty text has no kind but still passes the check, since it means that no destination is
    // set.
    QCOMPARE(checkDestination(text), text.isEmpty() || kind >= 0);
}

// The column portRead matters only in rows without a fault: the slot returns before it compares
// the port when nothing was read.
void TestDeliveryOptions::readDeliveryOptions_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("portRead");
    const int none = int(DeliveryFault::None);
    QTest::newRow("all empty") << ""
                               << ""
                               << "" << none << 0;
    QTest::newRow("all set") << "192.168.1.255"
                             << "7" << kPassword6 << none << 7;
    // Blanks are taken off all three fields before they are checked, so " 9 " reads as port 9.
    QTest::newRow("blanks around") << " nas "
                                   << " 9 "
                                   << " 1.2.3.4 " << none << 9;
    QTest::newRow("highest port") << ""
                                  << "65535"
                                  << "" << none << 65535;
    // Refused because 0 is what an empty port field reads as. A typed 0 would be indistinguishable
    // from no port.
    QTest::newRow("port 0") << ""
                            << "0"
                            << "" << int(DeliveryFault::BadPort) << 0;
    QTest::newRow("port 65536") << ""
                                << "65536"
                                << "" << int(DeliveryFault::BadPort) << 0;
    // Many number conversions accept a leading plus, so this row pins that only digits count.
    QTest::newRow("port with sign") << ""
                                    << "+9"
                                    << "" << int(DeliveryFault::BadPort) << 0;
    QTest::newRow("port in words") << ""
                                   << "nine"
                                   << "" << int(DeliveryFault::BadPort) << 0;
    // All three fields are bad here, and a single fault is reported: the destination comes first.
    QTest::newRow("bad destination first") << "a b"
                                           << "x"
                                           << "y" << int(DeliveryFault::BadDestination) << 0;
    QTest::newRow("bad password") << ""
                                  << ""
                                  << "12-34" << int(DeliveryFault::BadPassword) << 0;
}

void TestDeliveryOptions::readDeliveryOptions()
{
    QFETCH(QString, to);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, fault);
    QFETCH(int, portRead);
    DeliveryFault found = DeliveryFault::None;
    const std::optional<DeliveryOptions> options = ::readDeliveryOptions(to, port, password, found);
    QCOMPARE(int(found), fault);
    // Options and fault exclude each other: a value comes back exactly when the fault is None.
    QCOMPARE(options.has_value(), fault == int(DeliveryFault::None));
    if (!options)
        return;
    QCOMPARE(options->destination, to.trimmed());
    QCOMPARE(options->port, portRead);
    QCOMPARE(options->password, password.trimmed());
}

void TestDeliveryOptions::storeKeepsListValuesAsTheyWere()
{
    TempStore temp;
    // One entry has options and one has none, so the file shows both what is added and what is
    // left out.
    const ComputerList entries{entryWith(QStringLiteral("书房电脑"), {"192.168.1.255", 7, ""}),
                               entryWith(QStringLiteral("NAS"), {})};
    QVERIFY(writeComputerList(temp.store(), entries));
    const QByteArray text = temp.fileContent();
    // Other programs read these values: they keep exactly their form.
    QVERIFY(text.contains("Computer1=" + QStringLiteral("书房电脑").toUtf8() +
                          ",00-11-22-33-44-55,\n"));
    QVERIFY(text.contains("Computer2=NAS,00-11-22-33-44-55,\n"));
    QVERIFY(text.contains("[ComputerOptions]\n" + QStringLiteral("书房电脑").toUtf8() +
                          "=192.168.1.255,7,\n"));
    // Only computers with options have a value there.
    QVERIFY(!text.contains("NAS="));
    // Reading through a reopened store checks that list and options are joined again by name from
    // what was saved.
    QCOMPARE(readComputerList(*temp.reopen()), entries);
    QCOMPARE(lookupDeliveryOptions(*temp.reopen(), QStringLiteral("书房电脑")).port, 7);
}

void TestDeliveryOptions::storeKeyedByNameWithAwkwardCharacters()
{
    // Each of these would end the key, start a group, a comment or a section if written as is.
    const QStringList names{"a=b", "a/b", "a\\b", ";a", "#a", "[a]", " a ", "100%", "a\tb"};
    TempStore temp;
    ComputerList entries;
    // Each entry gets its own port from 1 to 9, so a mixed-up or lost key shows as a wrong number,
    // and none can pass with the 0 of an entry without options.
    for (qsizetype i = 0; i < names.size(); ++i)
        entries.append(entryWith(names[i], {QString(), int(i + 1), QString()}));
    QVERIFY(writeComputerList(temp.store(), entries));
    const ComputerList read = readComputerList(*temp.reopen());
    QCOMPARE(read.size(), entries.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        QCOMPARE(read[i].options.port, int(i + 1));
    // The equals sign is 3D in hex, so a=b becomes a%3Db. With an empty destination, port 1 and an
    // empty password the value is ",1,". The percent sign introduces an escape, which is why the
    // name 100% is among the cases.
    QVERIFY(temp.fileContent().contains("\na%3Db=,1,\n"));
}

void TestDeliveryOptions::renameMovesTheOptions()
{
    TempStore temp;
    // The second computer is there to show that renaming one leaves the options of the other
    // alone.
    QVERIFY(writeComputerList(
        temp.store(), {entryWith("old", {"nas", 7, kPassword6}), entryWith("other", {"", 9, ""})}));
    // Reading attaches the options to the entries, so they travel with the changed name when the
    // list is written back.
    ComputerList list = readComputerList(temp.store());
    list[0].name = QStringLiteral("new");
    QVERIFY(writeComputerList(temp.store(), list));
    const auto reopened = temp.reopen();
    QCOMPARE(lookupDeliveryOptions(*reopened, "new"), (DeliveryOptions{"nas", 7, kPassword6}));
    QVERIFY(lookupDeliveryOptions(*reopened, "old").isEmpty());
    // The lookup above would give empty options for an unknown name as well as for an empty value.
    // This line proves that the old key itself is gone.
    QVERIFY(!reopened->entryNames(kComputerOptionsSection).contains("old"));
    QCOMPARE(lookupDeliveryOptions(*reopened, "other").port, 9);
}

void TestDeliveryOptions::deleteDropsTheOptions()
{
    TempStore temp;
    QVERIFY(writeComputerList(
        temp.store(), {entryWith("gone", {"nas", 7, kPassword6}), entryWith("kept", {"", 9, ""})}));
    // Deleting is writing a list without the entry. The write therefore has to remove keys that no
    // longer match a computer, not just set those that do.
    QVERIFY(writeComputerList(temp.store(), {entryWith("kept", {"", 9, ""})}));
    QCOMPARE(temp.reopen()->entryNames(kComputerOptionsSection), QStringList{"kept"});
    // Searches the whole file, so the name may be left neither in the list nor in the options.
    QVERIFY(!temp.fileContent().contains("gone"));
    // A computer added later under the old name does not inherit them.
    QVERIFY(
        writeComputerList(temp.store(), {entryWith("kept", {"", 9, ""}), entryWith("gone", {})}));
    QVERIFY(lookupDeliveryOptions(*temp.reopen(), "gone").isEmpty());
}

void TestDeliveryOptions::importBringsTheOptions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xml");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The three computers cover the cases of no attributes at all, three usable ones and three
    // unusable ones.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<computers>
    <computer name="plain" mac="00-11-22-33-44-01" sn=""/>
    <computer name="routed" mac="00-11-22-33-44-02" sn="" to="10.1.2.255" port="7" password="1.2.3.4"/>
    <computer name="broken" mac="00-11-22-33-44-03" sn="" to="a,b" port="x" password="9,9"/>
</computers>
)");
    // QFile buffers what is written. Closing flushes it, so that the reader, which opens the file
    // by its path, finds the whole text.
    file.close();
    const ComputerList imported = importableComputers(readListFile(path).value(), {});
    QCOMPARE(imported.size(), 3);
    QVERIFY(imported[0].options.isEmpty());
    // The attributes arrive as text and are converted as in the entry dialog's fields: port "7"
    // becomes the number 7, while the password stays text.
    QCOMPARE(imported[1].options, (DeliveryOptions{"10.1.2.255", 7, "1.2.3.4"}));
    // What can't be used is dropped, so that no comma reaches the store's value.
    QVERIFY(imported[2].options.isEmpty());

    TempStore temp;
    // The import is complete only if the store can hold the result, so the same list has to come
    // back from the saved file.
    QVERIFY(writeComputerList(temp.store(), imported));
    QCOMPARE(readComputerList(*temp.reopen()), imported);
}

void TestDeliveryOptions::exportWritesThemAsAttributes()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xml");
    const ComputerList entries{entryWith("plain", {}), entryWith("routed", {"nas", 7, ""})};
    QVERIFY(saveListFile(path, entries));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // A computer without options is written exactly as before.
    QVERIFY(text.contains(R"(<computer name="plain" mac="00-11-22-33-44-55" sn=""/>)"));
    // Only options that are set become attributes: the empty password leaves none, while sn is
    // written even when empty.
    QVERIFY(text.contains(
        R"(<computer name="routed" mac="00-11-22-33-44-55" sn="" to="nas" port="7"/>)"));
    QCOMPARE(readListFile(path).value(), entries);

    // With a password, the file is its owner's alone.
    const QString secret = dir.filePath("secret.xml");
    // The password is the only option set, so it alone has to bring about the narrow file mode.
    QVERIFY(saveListFile(secret, {entryWith("pw", {"", 0, kPassword6})}));
    QCOMPARE(modeOf(secret), mode_t(0600));
    QCOMPARE(readListFile(secret).value().constFirst().options.password, kPassword6);
}

void TestDeliveryOptions::passwordMakesTheStoreOwnerOnly()
{
    TempStore temp;
    QVERIFY(writeComputerList(temp.store(), {entryWith("a", {"nas", 0, ""})}));
    // 0044 are the read bits of group and others. The check needs a umask that leaves at least one
    // of them, such as 022; under 077 it would fail.
    QVERIFY2(modeOf(temp.path()) & 0044, "a store without a secret keeps the umask's mode");
    // The file already exists with the wider mode, so adding the password has to narrow it.
    QVERIFY(writeComputerList(temp.store(), {entryWith("a", {"nas", 0, "1.2.3.4"})}));
    QCOMPARE(modeOf(temp.path()), mode_t(0600));
    // Later saves replace the file whole; it stays private.
    QVERIFY(writeComputerList(temp.store(), {entryWith("a", {"nas", 7, "1.2.3.4"})}));
    QCOMPARE(modeOf(temp.path()), mode_t(0600));

    // A store that does not exist yet is made private before the secret is written to it.
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnoc/orbeck.conf");
    ProfileStore fresh(path);
    // The folder Tarnoc is not there yet in the new temporary directory, so this one call has to
    // create it, the file and the file's mode.
    QVERIFY(writeComputerList(fresh, {entryWith("b", {"", 0, kPassword6})}));
    QCOMPARE(modeOf(path), mode_t(0600));
}

// A press of 开机 (the window's and orbeck-cli's flow) for a computer with options, on each road.
void TestDeliveryOptions::pressSendsWithTheOptions()
{
    // Far has no SN and goes out as a packet; Boxed has one and goes through the service. Both
    // have a port that differs from WakePort, so the checks below show that the computer's own
    // port wins over the general setting.
    TempStore temp(storeText({"Far,00-11-22-33-44-55,", "Boxed,00-11-22-33-44-66,AB12CD"},
                             "[ComputerOptions]\nFar=10.2.0.255,7,1.2.3.4\n"
                             "Boxed=10.9.9.9,40009,A1-B2-C3-D4-E5-F6\n"
                             "[Settings]\nWakePort=4009\nServiceHost=relay.example\n"));
    Journal journal;
    FakePacketSender sender(journal, {"192.0.2.1"});
    FakeHttpPoster poster(journal, "SUCCESS");
    const PowerOnFlow flow(sender, poster);

    QCOMPARE(flow.powerOn(temp.store(), "Far").result, PowerOnResult::PacketsSent);
    QCOMPARE(sender.sent().size(), 1);
    const FakePacketSender::Sent sent = sender.sent().constFirst();
    QCOMPARE(sent.destination, QByteArray("10.2.0.255"));
    QCOMPARE(sent.port, quint16(7));
    QCOMPARE(sent.packet, expectedMagicPacket("001122334455") + QByteArray::fromHex("01020304"));

    QCOMPARE(flow.powerOn(temp.store(), "Boxed").result, PowerOnResult::ServiceSuccess);
    // The blanks at both ends of the pattern delimit the form within the journal line, so a
    // further field before or after it would fail the test.
    QVERIFY(journal.events().constLast().contains(
        " sn=AB12CD&mac=00-11-22-33-44-66&port=40009&password=A1-B2-C3-D4-E5-F6 "));
    // The destination stays at home: the box sends on its own LAN.
    QVERIFY(!journal.events().constLast().contains("10.9.9.9"));
}

void TestDeliveryOptions::wakeFormCarriesPortAndPassword()
{
    // Without options the form has to stay at its two basic fields, with no empty port or password
    // added.
    const QByteArray plain = makeWakeupForm("AB12CD", "00-11-22-33-44-55", DeliveryOptions{});
    QCOMPARE(plain, QByteArray("sn=AB12CD&mac=00-11-22-33-44-55"));
    const QByteArray full = makeWakeupForm("AB12CD", "00-11-22-33-44-55", {"nas", 7, "1.2.3.4"});
    // The destination is the box's own LAN's broadcast: not sent.
    QCOMPARE(full, QByteArray("sn=AB12CD&mac=00-11-22-33-44-55&port=7&password=1.2.3.4"));
    WakeFormFault fault = WakeFormFault::None;
    const std::optional<WakeForm> form = parseWakeForm(full, fault);
    QVERIFY(form);
    QCOMPARE(form->port, 7);
    QCOMPARE(form->password, QStringLiteral("1.2.3.4"));
    // A form without the two fields is valid and reads as port 0 and an empty password, the same
    // values that options left unset have.
    const std::optional<WakeForm> old = parseWakeForm(plain, fault);
    QVERIFY(old);
    QCOMPARE(old->port, 0);
    QVERIFY(old->password.isEmpty());
}

void TestDeliveryOptions::wakeFormRefusesBadOptions_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("fault");
    const QByteArray base = "sn=AB12CD&mac=00-11-22-33-44-55";
    // Port 0 already stands for a field that is absent, so sending it explicitly is refused.
    QTest::newRow("port 0") << base + "&port=0" << int(WakeFormFault::BadPort);
    // 70000 lies above 65535, the highest port; cut to 16 bits it would silently become 4464.
    QTest::newRow("port too high") << base + "&port=70000" << int(WakeFormFault::BadPort);
    // A field that is present has to be filled. The way to send no port is to leave the field out,
    // and the same holds for the password.
    QTest::newRow("empty port") << base + "&port=" << int(WakeFormFault::BadPort);
    QTest::newRow("short password") << base + "&password=1.2.3" << int(WakeFormFault::BadPassword);
    QTest::newRow("empty password") << base + "&password=" << int(WakeFormFault::BadPassword);
    // Both ports are valid alone. The form is refused all the same, because choosing either would
    // be a guess.
    QTest::newRow("two ports") << base + "&port=7&port=9" << int(WakeFormFault::RepeatedField);
}

void TestDeliveryOptions::wakeFormRefusesBadOptions()
{
    QFETCH(QByteArray, body);
    QFETCH(int, fault);
    // Starts as None, so a refusal that gives no reason fails the comparison below.
    WakeFormFault found = WakeFormFault::None;
    QVERIFY(!parseWakeForm(body, found));
    QCOMPARE(int(found), fault);
}

QTEST_GUILESS_MAIN(TestDeliveryOptions)
#include "tst_deliveryoptions.moc"
