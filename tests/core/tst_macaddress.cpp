/*
 * Feeds the same texts to parseMacText, which reads bytes, and to parseMacAddress, which reads a
 * QString, and holds both to one expected result; then formats addresses and reads the text back.
 * Two readings are kept apart throughout: the common one wants the whole text to be one
 * well-formed address, while LooseHyphens allows short fields and trailing text in the hyphen form
 * but takes no colons or dots. The reading tests compare through hexOf, so a refusal is an empty
 * text and a mismatch shows as readable digits.
 */
#include "base/macbytes.h"
#include "core/list/macaddress.h"

#include <QTest>

// Needed for the columns of these types in beyondAscii_data and roundTrip_data.
Q_DECLARE_METATYPE(MacSpelling)
Q_DECLARE_METATYPE(MacAddress)

namespace {

// The address as twelve upper-case hex digits; empty for none.
QByteArray hexOf(const std::optional<MacAddress>& address)
{
    if (!address)
        return {};
    // The size is passed because an address may hold zero bytes, which must not end the text. An
    // address of six zero bytes thus gives twelve zeros and can't be mistaken for none.
    return QByteArray(reinterpret_cast<const char*>(address->data()), address->size())
        .toHex()
        .toUpper();
}

} // namespace

// The one MAC reader and formatter: which spellings each reading takes, the Qt adaptor beside the
// plain one, and the list's form read back.
class TestMacAddress : public QObject
{
    Q_OBJECT
private slots:
    void spellings_data();
    void spellings();
    void beyondAscii_data();
    void beyondAscii();
    void roundTrip_data();
    void roundTrip();
};

void TestMacAddress::spellings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("common"); // empty: refused
    QTest::addColumn<QByteArray>("loose");  // empty: refused
    const QByteArray hex = "001122AABBCC";

    QTest::newRow("list's form") << QByteArray("00-11-22-AA-BB-CC") << hex << hex;
    QTest::newRow("hyphens, lower case") << QByteArray("00-11-22-aa-bb-cc") << hex << hex;
    QTest::newRow("bare") << QByteArray("001122aabbcc") << hex << hex;
    // From here on the two readings differ: colons and dots are good only in the common one.
    QTest::newRow("colons") << QByteArray("00:11:22:aa:bb:cc") << hex << QByteArray();
    QTest::newRow("dots") << QByteArray("0011.22aa.bbcc") << hex << QByteArray();
    // A single digit is the low half of its byte: the last field, c, is read as 0C. The common
    // reading wants two digits in each field.
    QTest::newRow("one-digit fields")
        << QByteArray("0-11-22-aa-bb-c") << QByteArray() << QByteArray("001122AABB0C");
    // The loose reading is done once the sixth field is complete and ignores what follows, be it a
    // word or, as in the next row, a seventh field.
    QTest::newRow("text after the sixth field")
        << QByteArray("00-11-22-aa-bb-cc office") << QByteArray() << hex;
    QTest::newRow("seventh field") << QByteArray("00-11-22-aa-bb-cc-dd") << QByteArray() << hex;
    // 18 characters, against the 17 of six pairs with five separators.
    QTest::newRow("one character past the longest")
        << QByteArray("00:11:22:aa:bb:ccd") << QByteArray() << QByteArray();
    // The first separator settles the kind; a different one later on is refused, as the next row
    // shows for the last place.
    QTest::newRow("mixed separators")
        << QByteArray("00:11-22:aa:bb:cc") << QByteArray() << QByteArray();
    QTest::newRow("hyphen where a colon is due")
        << QByteArray("00:11:22:aa:bb-cc") << QByteArray() << QByteArray();
    // Dots are taken between groups of four digits, not between pairs.
    QTest::newRow("dots between pairs")
        << QByteArray("00.11.22.aa.bb.cc") << QByteArray() << QByteArray();
    // A field has two digits at the most in the loose reading too, so the third digit stands where
    // a hyphen is due.
    QTest::newRow("three-digit field")
        << QByteArray("001-1-22-aa-bb-cc") << QByteArray() << QByteArray();
    QTest::newRow("blank before") << QByteArray(" 00-11-22-aa-bb-cc") << QByteArray()
                                  << QByteArray();
    // Trailing text is forgiven only behind the hyphen form; bare digits must end the text in
    // either reading.
    QTest::newRow("blank after bare digits")
        << QByteArray("001122aabbcc ") << QByteArray() << QByteArray();
    QTest::newRow("eleven digits") << QByteArray("001122aabbc") << QByteArray() << QByteArray();
    // In the loose reading the g ends the sixth field after its one digit c, which gives 0C; the g
    // itself counts as trailing text.
    QTest::newRow("not hex") << QByteArray("00-11-22-aa-bb-cg") << QByteArray()
                             << QByteArray("001122AABB0C");
    // The length is given because the text holds a NUL: taken as a C string it would end after
    // 001122.
    QTest::newRow("NUL among the digits")
        << QByteArray("001122\0abbcc", 12) << QByteArray() << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
}

// Each spelling, through the plain reader and through the Qt adaptor alike.
void TestMacAddress::spellings()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, common);
    QFETCH(QByteArray, loose);
    // Built with the size, so that the row with the NUL passes all of its 12 bytes; fromLatin1
    // below keeps them too, one character for each byte.
    const std::string_view plain(text.constData(), static_cast<size_t>(text.size()));
    QCOMPARE(hexOf(parseMacText(plain)), common);
    QCOMPARE(hexOf(parseMacText(plain, MacSpelling::LooseHyphens)), loose);
    const QString wide = QString::fromLatin1(text);
    QCOMPARE(hexOf(parseMacAddress(wide)), common);
    QCOMPARE(hexOf(parseMacAddress(wide, MacSpelling::LooseHyphens)), loose);
}

// The adaptor reads a text of any characters as the plain reader reads its UTF-8 bytes, however
// long it is.
void TestMacAddress::beyondAscii_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<MacSpelling>("spelling");
    QTest::addColumn<QByteArray>("hex"); // empty: refused

    // These look like hex digits but are other characters; in UTF-8 each becomes three bytes, none
    // of them an ASCII digit.
    QTest::newRow("full-width digits")
        << "００１１２２ＡＡＢＢＣＣ" << MacSpelling::Common << QByteArray();
    QTest::newRow("full-width digits, loose")
        << "００１１２２ＡＡＢＢＣＣ" << MacSpelling::LooseHyphens << QByteArray();
    QTest::newRow("Chinese after the list's form")
        << "00-11-22-AA-BB-CC 书房" << MacSpelling::Common << QByteArray();
    QTest::newRow("Chinese after the list's form, loose")
        << "00-11-22-AA-BB-CC 书房" << MacSpelling::LooseHyphens << QByteArray("001122AABBCC");
    // The character ends the field as any other non-digit would, so the lone C before it is read
    // as 0C.
    QTest::newRow("Chinese ends a one-digit sixth field, loose")
        << "00-11-22-AA-BB-C书" << MacSpelling::LooseHyphens << QByteArray("001122AABB0C");
    QTest::newRow("Chinese in place of a colon")
        << "00:11:22:AA:BB书CC" << MacSpelling::Common << QByteArray();
    // A field may be short but not empty: with no digit before the next hyphen the address is
    // refused.
    QTest::newRow("Chinese in place of a digit, loose")
        << "00-11-22-AA-书-CC" << MacSpelling::LooseHyphens << QByteArray();
    QTest::newRow("long text after the sixth field, loose")
        << "00-11-22-AA-BB-CC, the study upstairs" << MacSpelling::LooseHyphens
        << QByteArray("001122AABBCC");
    // Its first 17 characters alone would be a good address, so a reader that cut long texts short
    // would wrongly take it.
    QTest::newRow("long text after the colon form")
        << "00:11:22:AA:BB:CC, the study upstairs" << MacSpelling::Common << QByteArray();
    QTest::newRow("bare digits, then Chinese")
        << "001122AABBCC书" << MacSpelling::LooseHyphens << QByteArray();
}

void TestMacAddress::beyondAscii()
{
    QFETCH(QString, text);
    QFETCH(MacSpelling, spelling);
    QFETCH(QByteArray, hex);
    QCOMPARE(hexOf(parseMacAddress(text, spelling)), hex);
    // Kept in a variable because the string_view only points at these bytes and doesn't own them.
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(hexOf(parseMacText(std::string_view(utf8.constData(), utf8.size()), spelling)), hex);
}

void TestMacAddress::roundTrip_data()
{
    QTest::addColumn<MacAddress>("address");
    QTest::addColumn<QString>("formatted");
    // Six zero bytes are an address like any other, to be read back as such and not as a refusal.
    QTest::newRow("zero") << MacAddress{} << "00-00-00-00-00-00";
    QTest::newRow("broadcast") << MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}
                               << "FF-FF-FF-FF-FF-FF";
    QTest::newRow("every digit") << MacAddress{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}
                                 << "01-23-45-67-89-AB";
    // The zero in front must be written: 0x0A is 0A, not A.
    QTest::newRow("low nibbles") << MacAddress{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}
                                 << "0A-0B-0C-0D-0E-0F";
    QTest::newRow("high nibbles") << MacAddress{0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}
                                  << "A0-B0-C0-D0-E0-F0";
}

// The list's form, and every spelling of the address that the list's rules take, read back to the
// same six bytes in either reading that takes it.
void TestMacAddress::roundTrip()
{
    QFETCH(MacAddress, address);
    QFETCH(QString, formatted);
    QCOMPARE(QString::fromStdString(formatMacText(address)), formatted);
    QCOMPARE(formatMacAddress(address), formatted);
    QVERIFY(parseMacText(formatMacText(address)) == address);
    QVERIFY(parseMacText(formatMacText(address), MacSpelling::LooseHyphens) == address);

    // For 01-23-45-67-89-AB these are 0123456789AB, 01:23:45:67:89:ab and 0123.4567.89AB. remove
    // and replace change the string they are called on, hence the copies of formatted.
    const QString bare = QString(formatted).remove(u'-');
    const QString colons = QString(formatted).replace(u'-', u':').toLower();
    const QString dots = bare.left(4) + u'.' + bare.mid(4, 4) + u'.' + bare.mid(8);
    for (const QString& spelled : {bare, colons, dots, formatted.toLower()}) {
        const std::optional<MacAddress> read = parseMacAddress(spelled);
        // A refused text fails here and leaves the test, so read holds an address when it is
        // dereferenced below.
        QVERIFY2(read == address, qPrintable(spelled));
        QCOMPARE(formatMacAddress(*read), formatted);
    }
}

QTEST_GUILESS_MAIN(TestMacAddress)
#include "tst_macaddress.moc"
