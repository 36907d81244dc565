/*
 * Checks NarrowFromWide and WideFromNarrow, which convert a counted piece of text between wide
 * characters and bytes in UTF-8 or in the encoding of the current locale. Each direction has a
 * table of cases and one function that runs them, and a last test switches the process to the C
 * locale for a moment. Results are owned by the caller and held in array unique_ptrs, so that they
 * are freed with delete[].
 */
#include "core/wake/utility.h"

#include <clocale>
#include <memory>
#include <QTest>

// QTest needs the metatype to carry a std::wstring through a data column and QFETCH.
Q_DECLARE_METATYPE(std::wstring)

class TestUtility : public QObject
{
    Q_OBJECT
private slots:
    void narrowFromWide_data();
    void narrowFromWide();
    void wideFromNarrow_data();
    void wideFromNarrow();
    void localeLacksCharacter();
};

void TestUtility::narrowFromWide_data()
{
    QTest::addColumn<int>("codePage");
    // A std::wstring cannot be null itself, so this flag tells the test to pass nullptr in place
    // of the text.
    QTest::addColumn<bool>("nullText");
    QTest::addColumn<std::wstring>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nullResult");
    QTest::addColumn<QByteArray>("bytes");

    const std::wstring mac = L"01-23-45-67-89-AF";
    QTest::newRow("null text") << CP_UTF8 << true << std::wstring() << 0 << true << QByteArray();
    // Count 0 gives an allocated empty string here, while WideFromNarrow returns null for it.
    QTest::newRow("count 0 gives empty") << CP_UTF8 << false << mac << 0 << false << QByteArray("");
    QTest::newRow("17-character MAC")
        << CP_UTF8 << false << mac << 17 << false << QByteArray("01-23-45-67-89-AF");
    QTest::newRow("count ends the text")
        << CP_UTF8 << false << mac << 5 << false << QByteArray("01-23");
    QTest::newRow("chinese in UTF-8") << CP_UTF8 << false << std::wstring(L"客厅") << 2 << false
                                      << QByteArray("\xe5\xae\xa2\xe5\x8e\x85");
    // Holds only while the process runs in a UTF-8 locale, which is why localeLacksCharacter must
    // put the locale back.
    QTest::newRow("chinese in the locale (UTF-8)")
        << CP_ACP << false << std::wstring(L"客厅") << 2 << false
        << QByteArray("\xe5\xae\xa2\xe5\x8e\x85");
    // Refused by its number: the text is plain ASCII, yet the result is null.
    QTest::newRow("other code page") << 936 << false << mac << 17 << true << QByteArray();
    QTest::newRow("negative count") << CP_UTF8 << false << mac << -1 << true << QByteArray();
}

void TestUtility::narrowFromWide()
{
    QFETCH(int, codePage);
    QFETCH(bool, nullText);
    QFETCH(std::wstring, text);
    QFETCH(int, count);
    QFETCH(bool, nullResult);
    QFETCH(QByteArray, bytes);

    const std::unique_ptr<char[]> result(
        NarrowFromWide(codePage, nullText ? nullptr : text.c_str(), count));
    QCOMPARE(result == nullptr, nullResult);
    if (result) {
        QCOMPARE(QByteArray(result.get()), bytes);
        // The terminator must follow the counted text directly: with count 5 the result is "01-23"
        // and index 5 holds the zero.
        QCOMPARE(result[bytes.size()], '\0');
    }
}

void TestUtility::wideFromNarrow_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<bool>("nullText");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("nullResult");
    QTest::addColumn<std::wstring>("text");

    const QByteArray mac = "01-23-45-67-89-AF";
    QTest::newRow("null text") << CP_UTF8 << true << QByteArray() << 0 << true << std::wstring();
    QTest::newRow("count 0") << CP_UTF8 << false << mac << 0 << true << std::wstring();
    QTest::newRow("17-character MAC")
        << CP_UTF8 << false << mac << 17 << false << std::wstring(L"01-23-45-67-89-AF");
    QTest::newRow("count ends the text")
        << CP_UTF8 << false << mac << 2 << false << std::wstring(L"01");
    // The count is in bytes here: 6 bytes give 2 characters.
    QTest::newRow("chinese in UTF-8") << CP_UTF8 << false << QByteArray("\xe5\xae\xa2\xe5\x8e\x85")
                                      << 6 << false << std::wstring(L"客厅");
    QTest::newRow("chinese in the locale (UTF-8)")
        << CP_ACP << false << QByteArray("\xe5\xae\xa2\xe5\x8e\x85") << 6 << false
        << std::wstring(L"客厅");
    QTest::newRow("invalid UTF-8")
        << CP_UTF8 << false << QByteArray("a\xff") << 2 << false << std::wstring(L"a\xfffd");
    // The last two bytes begin a three-byte character; together they become one U+FFFD, not one
    // each.
    QTest::newRow("locale: character cut off")
        << CP_ACP << false << QByteArray("a\xe5\xae") << 3 << false << std::wstring(L"a\xfffd");
    QTest::newRow("other code page") << 936 << false << mac << 17 << true << std::wstring();
}

void TestUtility::wideFromNarrow()
{
    QFETCH(int, codePage);
    QFETCH(bool, nullText);
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(bool, nullResult);
    QFETCH(std::wstring, text);

    const std::unique_ptr<wchar_t[]> result(
        WideFromNarrow(codePage, nullText ? nullptr : bytes.constData(), count));
    QCOMPARE(result == nullptr, nullResult);
    if (result) {
        QCOMPARE(QString::fromWCharArray(result.get()), QString::fromStdWString(text));
        QCOMPARE(result[text.size()], L'\0');
    }
}

void TestUtility::localeLacksCharacter()
{
    // In the plain C locale a Chinese character has no bytes.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    QVERIFY(std::setlocale(LC_CTYPE, "C"));
    const std::unique_ptr<char[]> result(NarrowFromWide(CP_ACP, L"a客b", 3));
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // process in the C locale.
    std::setlocale(LC_CTYPE, saved.c_str());
    QVERIFY(result);
    // Only the character without bytes becomes a question mark; the conversion goes on to the b.
    QCOMPARE(QByteArray(result.get()), QByteArray("a?b"));
}

QTEST_GUILESS_MAIN(TestUtility)
#include "tst_utility.moc"
