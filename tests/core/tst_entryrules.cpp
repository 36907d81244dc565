/*
 * Pins the rules for a computer's name, MAC and SN: which characters and spellings are accepted,
 * how a MAC is rewritten, how long each field may be and which fault is reported when there are
 * several. Lengths count encoded bytes rather than characters, so a Chinese character usually
 * costs two. Tables drive most slots, with -1 standing for no field. The length check and the
 * fault check go through the fields in opposite orders, so their results are not interchangeable.
 */
#include "base/ishexstring.h"
#include "core/list/entryrules.h"
#include "core/strings/stringtable.h"

#include <QTest>

// Lets a test column hold an EntryFault as itself instead of an int. The macro has to stay at
// global scope, outside the class.
Q_DECLARE_METATYPE(EntryFault)

class TestEntryRules : public QObject
{
    Q_OBJECT
private slots:
    void isHexString_data();
    void isHexString();
    void isHexStringStopsAtFirstNonHexByte();
    void checkMAC_data();
    void checkMAC();
    void formatMAC_data();
    void formatMAC();
    void checkSNCode_data();
    void checkSNCode();
    void byteLength_data();
    void byteLength();
    void firstTooLongField_data();
    void firstTooLongField();
    void storedTextKeepsItsOldAllowance_data();
    void storedTextKeepsItsOldAllowance();
    void unreadableFields_data();
    void unreadableFields();
    void firstEntryFault_data();
    void firstEntryFault();
    void faultReports();
    void upperCasedKeepsLength();
};

void TestEntryRules::isHexString_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    QTest::newRow("digits") << QByteArray("0123456789") << 1;
    QTest::newRow("lower") << QByteArray("abcdef") << 1;
    QTest::newRow("upper") << QByteArray("ABCDEF") << 1;
    // The first byte is a hex digit, so a check that looked at it alone would pass.
    QTest::newRow("g") << QByteArray("0G") << 0;
    QTest::newRow("hyphen") << QByteArray("0-") << 0;
    // The count of 3 is given because the constructor would otherwise stop at the NUL. The literal
    // is split so that the 1 is not read as part of the octal escape \0.
    QTest::newRow("nul inside") << QByteArray("0\0"
                                              "1",
                                              3)
                                << 0;
    QTest::newRow("high byte") << QByteArray("\xC3\xA4") << 0;
    // No bytes at all is a no, although no byte breaks the rule. Callers can't take 1 to mean
    // merely that nothing bad was found.
    QTest::newRow("zero count") << QByteArray() << 0;
}

void TestEntryRules::isHexString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    // The size is passed along because the function goes by the count, not by a closing NUL; the
    // row with a NUL inside depends on this.
    QCOMPARE(::isHexString(bytes.constData(), unsigned(bytes.size())), expected);
}

void TestEntryRules::isHexStringStopsAtFirstNonHexByte()
{
    // Only count bytes are read: a non-hex byte after them does not matter.
    QCOMPARE(::isHexString("ABx", 2), 1);
    // The text is hex, but a count of 0 means that none of it is looked at.
    QCOMPARE(::isHexString("A", 0), 0);
}

void TestEntryRules::checkMAC_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("accepted");
    // Three spellings are accepted: six pairs with one kind of separator, twelve bare digits, and
    // three groups of four with dots.
    QTest::newRow("hyphenated") << "00-01-06-98-91-2A" << true;
    QTest::newRow("twelve digits") << "00010698912A" << true;
    QTest::newRow("lower case twelve") << "000106abcdef" << true;
    QTest::newRow("lower case hyphenated") << "00-01-06-ab-cd-ef" << true;
    QTest::newRow("colons, as ip link prints") << "00:01:06:98:91:2a" << true;
    QTest::newRow("groups of four") << "0001.0698.912A" << true;
    // Each separator is fine alone; mixing them is refused.
    QTest::newRow("one colon") << "00-01-06-98-91:2A" << false;
    // Dots belong to the groups of four only, so the position of a separator counts as well as its
    // character.
    QTest::newRow("dots between pairs") << "00.01.06.98.91.2A" << false;
    QTest::newRow("seventh field") << "00-01-06-98-91-2A-3B" << false;
    QTest::newRow("space after") << "00-01-06-98-91-2A " << false;
    QTest::newRow("spaces") << "00 01 06 98 91 2A" << false;
    // One digit is lacking in the first field, which makes 16 bytes instead of 17.
    QTest::newRow("16 bytes") << "0-01-06-98-91-2A" << false;
    QTest::newRow("18 bytes") << "00-01-06-98-91-2A-" << false;
    QTest::newRow("11 digits") << "00010698912" << false;
    QTest::newRow("13 digits") << "00010698912AB" << false;
    QTest::newRow("G") << "00-01-06-98-91-2G" << false;
    QTest::newRow("G in twelve") << "00010698912G" << false;
    QTest::newRow("empty") << "" << false;
    // Full-width digits and letters are no hex digits.
    QTest::newRow("full-width twelve chars") << "０００１０６９８９１２Ａ" << false;
}

void TestEntryRules::checkMAC()
{
    QFETCH(QString, mac);
    QFETCH(bool, accepted);
    QCOMPARE(::checkMAC(mac), accepted);
}

void TestEntryRules::formatMAC_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("twelve digits") << "00010698912A"
                                   << "00-01-06-98-91-2A";
    QTest::newRow("letters in upper case") << "000106abCDef"
                                           << "00-01-06-AB-CD-EF";
    QTest::newRow("hyphenated unchanged") << "00-01-06-98-91-2A"
                                          << "00-01-06-98-91-2A";
    QTest::newRow("hyphenated lower case") << "00-01-06-ab-cd-ef"
                                           << "00-01-06-AB-CD-EF";
    QTest::newRow("colons") << "00:01:06:ab:cd:ef"
                            << "00-01-06-AB-CD-EF";
    QTest::newRow("groups of four") << "0001.06ab.cdef"
                                    << "00-01-06-AB-CD-EF";
    // Text that is no MAC comes back untouched, and its letters keep their case: 2a does not
    // become 2A.
    QTest::newRow("seventh field unchanged") << "00-01-06-98-91-2a-3b"
                                             << "00-01-06-98-91-2a-3b";
    QTest::newRow("eleven unchanged") << "00010698912"
                                      << "00010698912";
    QTest::newRow("non-hex unchanged") << "00010698912G"
                                       << "00010698912G";
}

void TestEntryRules::formatMAC()
{
    QFETCH(QString, mac);
    QFETCH(QString, formatted);
    QCOMPARE(::formatMAC(mac), formatted);
}

void TestEntryRules::checkSNCode_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("accepted");
    // An SN may be left out, but one that is given has to be exactly six bytes long.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("six") << "ABC123" << true;
    QTest::newRow("six with spaces") << "A B C " << true;
    QTest::newRow("five") << "ABC12" << false;
    QTest::newRow("seven") << "ABC1234" << false;
    QTest::newRow("three chinese = 6 bytes") << "开机盒" << true;
    QTest::newRow("two chinese = 4 bytes") << "开机" << false;
    // Six characters, yet 6 x 2 = 12 bytes: a check that counted characters would accept it.
    QTest::newRow("six chinese = 12 bytes") << "开机盒序列号" << false;
}

void TestEntryRules::checkSNCode()
{
    QFETCH(QString, sn);
    QFETCH(bool, accepted);
    QCOMPARE(::checkSNCode(sn), accepted);
}

void TestEntryRules::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("ascii") << "PC-1" << 4;
    QTest::newRow("chinese: 2 each") << "书房电脑" << 8;
    QTest::newRow("pinyin letter: 2") << "ü" << 2;
    // Outside GB2312 and GBK: GB18030's four-byte form.
    QTest::newRow("a with diaeresis: 4") << "ä" << 4;
    // In a QString this is two UTF-16 units. They have to be counted together as one character of
    // four bytes.
    QTest::newRow("outside the BMP: 4") << "😀" << 4;
    // Two Chinese characters and two letters: 2 x 2 + 2 = 6.
    QTest::newRow("mixed") << "客厅PC" << 6;
}

void TestEntryRules::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(::byteLength(text), bytes);
}

// The limits are 32 bytes for the name, 17 for the MAC and 6 for the SN. Only length is judged, so
// the letters m and n serve as filler although they make no valid MAC.
void TestEntryRules::firstTooLongField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<int>("field"); // -1 for none
    const QString name32 = QString(32, u'n');
    // 30 bytes leave room for exactly one more Chinese character or two ASCII letters, so the rows
    // below can reach 32 and step past it.
    const QString chinese30 = QString(15, QChar(0x7535)); // 15 x 2 bytes
    QTest::newRow("all at maximum") << name32 << QString(17, u'm') << "123456" << -1;
    QTest::newRow("name 33") << name32 + "n"
                             << ""
                             << "" << int(EntryField::Name);
    QTest::newRow("16 chinese = 32") << chinese30 + QChar(0x8111) << ""
                                     << "" << -1;
    QTest::newRow("15 chinese + 2 ascii = 32") << chinese30 + "ab"
                                               << ""
                                               << "" << -1;
    // 15 + 2 characters of two bytes each are 34 bytes, over the limit with only 17 characters.
    QTest::newRow("17 chinese = 34") << chinese30 + QChar(0x8111) + QChar(0x8111) << ""
                                     << "" << int(EntryField::Name);
    QTest::newRow("mac 18") << "" << QString(18, u'm') << "" << int(EntryField::MAC);
    QTest::newRow("sn 7") << ""
                          << ""
                          << "1234567" << int(EntryField::SN);
    QTest::newRow("sn 3 chinese") << ""
                                  << ""
                                  << "开机盒" << -1;
    QTest::newRow("sn 4 chinese") << ""
                                  << ""
                                  << "开机盒号" << int(EntryField::SN);
    // With several fields too long, the SN is named before the MAC and the MAC before the name.
    QTest::newRow("all too long: SN first")
        << name32 + "n" << QString(18, u'm') << "1234567" << int(EntryField::SN);
    QTest::newRow("name and mac: MAC first")
        << name32 + "n" << QString(18, u'm') << "" << int(EntryField::MAC);
}

void TestEntryRules::firstTooLongField()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(int, field);
    const std::optional<EntryField> tooLong = ::firstTooLongField({name, mac, sn});
    QCOMPARE(tooLong ? int(*tooLong) : -1, field);
}

void TestEntryRules::storedTextKeepsItsOldAllowance_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("field"); // -1 for none
    // 16 x 2 bytes of UTF-8, 16 x 4 of GB18030: allowed before, too long now.
    const QString umlauts = QString(16, QChar(0xE4));
    // The new count gives 16 x 4 = 64 bytes, but the text equals the stored one and its UTF-8
    // length of 32 is within the limit, so it passes.
    QTest::newRow("unchanged: passes") << umlauts << umlauts << -1;
    QTest::newRow("new entry: too long") << "" << umlauts << int(EntryField::Name);
    // The edited text is shorter by either count, 31 bytes of UTF-8 and 61 of GB18030. It is
    // refused because it no longer equals the stored text, so only the GB18030 count applies.
    QTest::newRow("changed: too long")
        << umlauts << umlauts.chopped(1) + "a" << int(EntryField::Name);
    // Over the limit by either count: still too long, stored or not.
    const QString name33 = QString(33, u'n');
    // ASCII takes one byte in both encodings, so 33 letters exceed 32 whichever way they are
    // counted.
    QTest::newRow("over both counts") << name33 << name33 << int(EntryField::Name);
}

void TestEntryRules::storedTextKeepsItsOldAllowance()
{
    QFETCH(QString, storedName);
    QFETCH(QString, name);
    QFETCH(int, field);
    const QString mac = "00-01-06-98-91-2A";
    // The second argument is the entry as stored. MAC and SN are equal and short in both, so only
    // the name can be reported.
    const std::optional<EntryField> tooLong =
        ::firstTooLongField({name, mac, ""}, {storedName, mac, ""});
    QCOMPARE(tooLong ? int(*tooLong) : -1, field);
}

void TestEntryRules::unreadableFields_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("badMAC");
    QTest::addColumn<bool>("badSN");
    QTest::newRow("both readable") << "00:01:06:98:91:2a"
                                   << "ABC123" << false << false;
    // An empty SN is allowed and therefore not unreadable.
    QTest::newRow("no sn") << "00-01-06-98-91-2A"
                           << "" << false << false;
    QTest::newRow("bad mac") << "M"
                             << "" << true << false;
    QTest::newRow("bad sn") << "00-01-06-98-91-2A"
                            << "a long serial" << false << true;
    QTest::newRow("both bad") << "00-01-06-98-91-2A-3B"
                              << "12" << true << true;
}

void TestEntryRules::unreadableFields()
{
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(bool, badMAC);
    QFETCH(bool, badSN);
    // Both fields are judged independently and each has its own flag, unlike the fault check,
    // which stops at the first.
    const UnreadableFields unreadable = unreadableFieldsOf({"PC", mac, sn});
    QCOMPARE(unreadable.mac, badMAC);
    QCOMPARE(unreadable.sn, badSN);
    QCOMPARE(unreadable.any(), badMAC || badSN);
}

void TestEntryRules::firstEntryFault_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<EntryFault>("fault");
    const QString mac = "00-01-06-98-91-2A";
    QTest::newRow("good") << "PC-1" << mac << "" << false << EntryFault::None;
    QTest::newRow("good short mac with sn") << "PC-1"
                                            << "00010698912A"
                                            << "ABC123" << false << EntryFault::None;
    QTest::newRow("good colon mac") << "PC-1"
                                    << "00:01:06:98:91:2a"
                                    << "" << false << EntryFault::None;
    // Name, MAC and SN are all wrong here, and still the duplicate name is reported.
    QTest::newRow("listed before everything") << "a,b"
                                              << "bad"
                                              << "12" << true << EntryFault::DuplicateName;
    QTest::newRow("name comma before mac") << "a,b"
                                           << "bad"
                                           << "" << false << EntryFault::NameHasComma;
    QTest::newRow("mac before sn") << "PC-1"
                                   << "bad"
                                   << "12" << false << EntryFault::BadMAC;
    QTest::newRow("sn length") << "PC-1" << mac << "12" << false << EntryFault::BadSN;
    // "1,2" breaks both SN rules, with three bytes and a comma. The length is checked first.
    QTest::newRow("sn length before comma") << "PC-1" << mac << "1,2" << false << EntryFault::BadSN;
    // The comma counts as one of the six bytes, so the length passes and the comma rule gets its
    // turn.
    QTest::newRow("sn comma") << "PC-1" << mac << "AB,123" << false << EntryFault::SNHasComma;
}

void TestEntryRules::firstEntryFault()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(bool, listed);
    QFETCH(EntryFault, fault);
    // Whether the name is already in the list is passed in: the caller has to look it up, and the
    // function only ranks it before the other faults.
    QCOMPARE(::firstEntryFault({name, mac, sn}, listed), fault);
}

void TestEntryRules::faultReports()
{
    // A failing QCOMPARE returns from the lambda only. The test is marked as failed, but the calls
    // below still run and report their own faults.
    const auto check = [](EntryFault fault, StringId message, EntryField field) {
        const EntryFaultReport report = reportOf(fault);
        QCOMPARE(report.message, message);
        QCOMPARE(report.field, field);
        // An identifier without a text would show the user an empty message, so each one has to
        // load.
        QVERIFY(!loadString(report.message).isEmpty());
    };
    check(EntryFault::DuplicateName, StringId::IDS_DUPLICATE_NAME, EntryField::Name);
    check(EntryFault::NameHasComma, StringId::IDS_NAME_HAS_COMMA, EntryField::Name);
    check(EntryFault::BadMAC, StringId::IDS_BAD_MAC, EntryField::MAC);
    check(EntryFault::BadSN, StringId::IDS_BAD_SN, EntryField::SN);
    check(EntryFault::SNHasComma, StringId::IDS_SN_HAS_COMMA, EntryField::SN);
}

void TestEntryRules::upperCasedKeepsLength()
{
    QCOMPARE(upperCased("000106abcdef"), QString("000106ABCDEF"));
    // Letters beyond ASCII are raised too, while the hyphen and the Chinese character have no
    // upper case and stay.
    QCOMPARE(upperCased("sn-ä中"), QString("SN-Ä中"));
    // German sharp s would become two letters with a full case mapping; the field keeps one.
    QCOMPARE(upperCased("ß").size(), 1);
}

QTEST_GUILESS_MAIN(TestEntryRules)
#include "tst_entryrules.moc"
