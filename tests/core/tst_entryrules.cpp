#include "core/list/entryrules.h"
#include "base/ishexstring.h"
#include "core/strings/stringtable.h"

#include <QTest>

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
    void firstTooLongField_data();
    void firstTooLongField();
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
    QTest::newRow("g") << QByteArray("0G") << 0;
    QTest::newRow("hyphen") << QByteArray("0-") << 0;
    QTest::newRow("nul inside") << QByteArray("0\0"
                                              "1",
                                              3)
                                << 0;
    QTest::newRow("high byte") << QByteArray("\xC3\xA4") << 0;
    QTest::newRow("zero count") << QByteArray() << 0;
}

void TestEntryRules::isHexString()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(IsHexString(bytes.constData(), unsigned(bytes.size())), expected);
}

void TestEntryRules::isHexStringStopsAtFirstNonHexByte()
{
    // Only count bytes are read: a non-hex byte after them does not matter.
    QCOMPARE(IsHexString("ABx", 2), 1);
    QCOMPARE(IsHexString("A", 0), 0);
}

void TestEntryRules::checkMAC_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("hyphenated") << "00-01-06-98-91-2A" << true;
    QTest::newRow("twelve digits") << "00010698912A" << true;
    QTest::newRow("lower case twelve") << "000106abcdef" << true;
    QTest::newRow("lower case hyphenated") << "00-01-06-ab-cd-ef" << true;
    QTest::newRow("colons") << "00:01:06:98:91:2A" << false;
    QTest::newRow("one colon") << "00-01-06-98-91:2A" << false;
    QTest::newRow("dots") << "00.01.06.98.91.2A" << false;
    QTest::newRow("spaces") << "00 01 06 98 91 2A" << false;
    QTest::newRow("16 bytes") << "0-01-06-98-91-2A" << false;
    QTest::newRow("18 bytes") << "00-01-06-98-91-2A-" << false;
    QTest::newRow("11 digits") << "00010698912" << false;
    QTest::newRow("13 digits") << "00010698912AB" << false;
    QTest::newRow("G") << "00-01-06-98-91-2G" << false;
    QTest::newRow("G in twelve") << "00010698912G" << false;
    QTest::newRow("empty") << "" << false;
    // Twelve characters but more bytes: the length is a byte count.
    QTest::newRow("chinese twelve chars") << "０００１０６９８９１２Ａ" << false;
}

void TestEntryRules::checkMAC()
{
    QFETCH(QString, mac);
    QFETCH(bool, accepted);
    QCOMPARE(CheckMAC(mac), accepted);
}

void TestEntryRules::formatMAC_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("formatted");
    QTest::newRow("twelve digits") << "00010698912A"
                                   << "00-01-06-98-91-2A";
    QTest::newRow("letters keep case") << "000106abCDef"
                                       << "00-01-06-ab-CD-ef";
    QTest::newRow("hyphenated unchanged") << "00-01-06-98-91-2A"
                                          << "00-01-06-98-91-2A";
    QTest::newRow("eleven unchanged") << "00010698912"
                                      << "00010698912";
    QTest::newRow("non-hex unchanged") << "00010698912G"
                                       << "00010698912G";
}

void TestEntryRules::formatMAC()
{
    QFETCH(QString, mac);
    QFETCH(QString, formatted);
    QCOMPARE(FormatMAC(mac), formatted);
}

void TestEntryRules::checkSNCode_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("six") << "ABC123" << true;
    QTest::newRow("six with spaces") << "A B C " << true;
    QTest::newRow("five") << "ABC12" << false;
    QTest::newRow("seven") << "ABC1234" << false;
    QTest::newRow("two chinese = 6 bytes") << "开机" << true;
    QTest::newRow("six chinese = 18 bytes") << "开机盒序列号" << false;
}

void TestEntryRules::checkSNCode()
{
    QFETCH(QString, sn);
    QFETCH(bool, accepted);
    QCOMPARE(CheckSNCode(sn), accepted);
}

void TestEntryRules::firstTooLongField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<int>("field"); // -1 for none
    const QString name32 = QString(32, u'n');
    const QString chinese30 = QString(10, QChar(0x7535)); // 10 x 3 bytes
    QTest::newRow("all at maximum") << name32 << QString(17, u'm') << "123456" << -1;
    QTest::newRow("name 33") << name32 + "n"
                             << ""
                             << "" << int(EntryField::Name);
    QTest::newRow("10 chinese + 2 ascii = 32") << chinese30 + "ab"
                                               << ""
                                               << "" << -1;
    QTest::newRow("11 chinese = 33") << chinese30 + QChar(0x8111) << ""
                                     << "" << int(EntryField::Name);
    QTest::newRow("mac 18") << "" << QString(18, u'm') << "" << int(EntryField::MAC);
    QTest::newRow("sn 7") << ""
                          << ""
                          << "1234567" << int(EntryField::SN);
    QTest::newRow("sn 3 chinese") << ""
                                  << ""
                                  << "开机盒" << int(EntryField::SN);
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
    const std::optional<EntryField> tooLong = FirstTooLongField({name, mac, sn});
    QCOMPARE(tooLong ? int(*tooLong) : -1, field);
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
    QTest::newRow("sn length before comma") << "PC-1" << mac << "1,2" << false << EntryFault::BadSN;
    QTest::newRow("sn comma") << "PC-1" << mac << "AB,123" << false << EntryFault::SNHasComma;
}

void TestEntryRules::firstEntryFault()
{
    QFETCH(QString, name);
    QFETCH(QString, mac);
    QFETCH(QString, sn);
    QFETCH(bool, listed);
    QFETCH(EntryFault, fault);
    QCOMPARE(FirstEntryFault({name, mac, sn}, listed), fault);
}

void TestEntryRules::faultReports()
{
    const auto check = [](EntryFault fault, StringId message, EntryField field) {
        const EntryFaultReport report = ReportOf(fault);
        QCOMPARE(report.message, message);
        QCOMPARE(report.field, field);
        QVERIFY(!LoadString(report.message).isEmpty());
    };
    check(EntryFault::DuplicateName, StringId::IDS_DUPLICATE_NAME, EntryField::Name);
    check(EntryFault::NameHasComma, StringId::IDS_NAME_HAS_COMMA, EntryField::Name);
    check(EntryFault::BadMAC, StringId::IDS_BAD_MAC, EntryField::MAC);
    check(EntryFault::BadSN, StringId::IDS_BAD_SN, EntryField::SN);
    check(EntryFault::SNHasComma, StringId::IDS_SN_HAS_COMMA, EntryField::SN);
}

void TestEntryRules::upperCasedKeepsLength()
{
    QCOMPARE(UpperCased("000106abcdef"), QString("000106ABCDEF"));
    QCOMPARE(UpperCased("sn-ä中"), QString("SN-Ä中"));
    // German sharp s would become two letters with a full case mapping; the field keeps one.
    QCOMPARE(UpperCased("ß").size(), 1);
}

QTEST_GUILESS_MAIN(TestEntryRules)
#include "tst_entryrules.moc"
