/*
 * Checks the string table in two ways. Some tests walk through every id and compare its Chinese
 * and English texts by rule: neither is empty, and both have the same placeholders and
 * accelerators. Others look at chosen ids, either for text that must be equal in both languages or
 * for the exact wording. Calls without a language depend on the locale the suite runs in, which
 * must select Chinese.
 */
#include "core/strings/stringtable.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

class TestStringTable : public QObject
{
    Q_OBJECT
private slots:
    void everyIdHasText();
    void textsAsShown_data();
    void textsAsShown();
    void englishKeepsWhatTheCodeFillsIn();
    void machineValuesAreNotTranslated_data();
    void machineValuesAreNotTranslated();
};

namespace {

// The enum has no printable name here, so failure messages identify a row by its number.
QString idName(StringId id)
{
    return QString::number(int(id));
}

// A set leaves out order and repeats, since a translation may move its arguments: "%1 of %2" and
// "%2: %1" count as equal.
QSet<QString> placeholders(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// The letters marked as accelerators ("&A"), upper-cased; "&&" is a plain ampersand.
QString accelerators(const QString& text)
{
    // The second alternative swallows "&&" whole and captures nothing, so it adds no letter.
    // Without it, the second ampersand of "A&&B" would pair with B and be taken for an
    // accelerator.
    static const QRegularExpression accelerator(QStringLiteral("&([^&])|&&"));
    QString letters;
    for (const QRegularExpressionMatch& match : accelerator.globalMatch(text))
        letters += match.captured(1).toUpper();
    return letters;
}

} // namespace

void TestStringTable::everyIdHasText()
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (StringId id : allStringIds()) {
        QVERIFY2(!loadString(id).isEmpty(), qPrintable(idName(id)));
        QVERIFY2(!loadString(id, UiLanguage::Chinese).isEmpty(), qPrintable(idName(id)));
        const QString english = loadString(id, UiLanguage::English);
        QVERIFY2(!english.isEmpty(), qPrintable(idName(id)));
        // Catches an English text that was left in Chinese or only partly translated.
        QVERIFY2(!english.contains(chinese), qPrintable(idName(id) + u' ' + english));
    }
    // This suite runs under C.UTF-8: the texts are the Chinese ones.
    QCOMPARE(loadString(StringId::TXT_MAIN_POWER_ON),
             loadString(StringId::TXT_MAIN_POWER_ON, UiLanguage::Chinese));
}

// Both texts of a row take the same arguments and mark the same accelerator key.
void TestStringTable::englishKeepsWhatTheCodeFillsIn()
{
    for (StringId id : allStringIds()) {
        const QString chinese = loadString(id, UiLanguage::Chinese);
        const QString english = loadString(id, UiLanguage::English);
        QVERIFY2(placeholders(chinese) == placeholders(english),
                 qPrintable(idName(id) + u' ' + english));
        // The letters are compared as a string, so their order and number count as well, unlike
        // the placeholders above.
        QVERIFY2(accelerators(chinese) == accelerators(english),
                 qPrintable(idName(id) + u' ' + english));
    }
}

void TestStringTable::machineValuesAreNotTranslated_data()
{
    QTest::addColumn<StringId>("id");
    // The service's replies, the settings folder's name, the list file's suffix.
    QTest::newRow("success") << StringId::IDS_REPLY_SUCCESS;
    QTest::newRow("error") << StringId::IDS_REPLY_ERROR;
    QTest::newRow("company") << StringId::IDS_COMPANY_KEY;
    QTest::newRow("file suffix") << StringId::IDS_FILE_EXT;
    QTest::newRow("file filter") << StringId::IDS_FILE_FILTER;
}

void TestStringTable::machineValuesAreNotTranslated()
{
    QFETCH(StringId, id);
    const QString chinese = loadString(id, UiLanguage::Chinese);
    const QString english = loadString(id, UiLanguage::English);
    // Only the file filter mixes translated and fixed parts. For the other ids the whole text must
    // be equal, and the slot ends here.
    if (id != StringId::IDS_FILE_FILTER) {
        QCOMPARE(english, chinese);
        return;
    }
    // "name|pattern|name|pattern||": the patterns are the same, the names are translated.
    const QStringList chineseParts = chinese.split(u'|');
    const QStringList englishParts = english.split(u'|');
    // Must come before the loop, which uses the Chinese part count to index the English list.
    QCOMPARE(englishParts.size(), chineseParts.size());
    // Patterns stand at the odd places. "a|*.x|b|*.y||" splits into six parts, so 1, 3 and 5 are
    // compared, the last being empty in both.
    for (qsizetype i = 1; i < chineseParts.size(); i += 2)
        QCOMPARE(englishParts[i], chineseParts[i]);
}

void TestStringTable::textsAsShown_data()
{
    QTest::addColumn<StringId>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("bad mac") << StringId::IDS_BAD_MAC
                             << "MAC数据格式不正确！\r\n\r\n正确格式形如：\r\n01-23-45-67-89-AF，"
                                "或者是：\r\n0123456789AF";
    QTest::newRow("bad sn") << StringId::IDS_BAD_SN
                            << "SN数据格式不正确！\r\n\r\n正确格式为：\r\n长度为6位的字符。";
    QTest::newRow("about item") << StringId::IDS_ABOUTBOX << "关于 Orbeck(&A)...";
    QTest::newRow("company") << StringId::IDS_COMPANY_KEY << "Tarnoc";
    QTest::newRow("tip") << StringId::IDS_SN_TIP << "输入开机盒序列号，实现远程开机";
    QTest::newRow("sent") << StringId::IDS_WAKE_SENT << "开机指令发送成功!";
    QTest::newRow("failed") << StringId::IDS_WAKE_FAILED << "开机指令发送失败!";
    // The expected text keeps its %1: loadString returns the raw text, and filling it in is left
    // to the caller.
    QTest::newRow("too long") << StringId::IDS_TEXT_TOO_LONG << "请输入不多于 %1 个的字符。";
    QTest::newRow("about text") << StringId::TXT_ABOUT_TEXT
                                << "Ambrel, %1版\n版权所有 © 2026 Tarnoc";
}

void TestStringTable::textsAsShown()
{
    QFETCH(StringId, id);
    QTEST(loadString(id), "text");
}

QTEST_MAIN(TestStringTable)
#include "tst_stringtable.moc"
