/*
 * Checks how uiLanguageFor turns the four locale variables into Chinese or English, then runs
 * orbeck-cli under some of these settings and looks for the matching texts in its output. The
 * tables give the values in the order of uiLanguageFor's arguments, an empty string meaning a
 * variable that is not set. Expected texts come from loadString instead of being spelled out, so
 * rewording a message needs no change here.
 */
#include "base/uilanguage.h"
#include "clirunner.h"
#include "core/strings/stringtable.h"
#include "netns.h"
#include "tempstore.h"

#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

// Which language the programs speak, from the locale variables as Linux users set them, and
// orbeck-cli speaking it.
class TestUiLanguage : public QObject
{
    Q_OBJECT
private slots:
    void chosenFromTheLocale_data();
    void chosenFromTheLocale();
    void cliSpeaksTheLocalesLanguage_data();
    void cliSpeaksTheLocalesLanguage();
    void cliHelpIsWhollyEnglish();
};

namespace {

// Covers the ideographs U+4E00 to U+9FFF only, so Chinese punctuation by itself does not match.
const QRegularExpression kChinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));

} // namespace

void TestUiLanguage::chosenFromTheLocale_data()
{
    QTest::addColumn<QStringList>("locale"); // LC_ALL, LC_MESSAGES, LANG, LANGUAGE
    QTest::addColumn<UiLanguage>("language");
    const auto zh = UiLanguage::Chinese;
    const auto en = UiLanguage::English;
    QTest::newRow("nothing set") << QStringList{"", "", "", ""} << zh;
    QTest::newRow("C") << QStringList{"", "", "C", ""} << zh;
    QTest::newRow("POSIX") << QStringList{"", "", "POSIX", ""} << zh;
    QTest::newRow("C.UTF-8") << QStringList{"", "", "C.UTF-8", ""} << zh;
    QTest::newRow("Chinese") << QStringList{"", "", "zh_CN.UTF-8", ""} << zh;
    QTest::newRow("traditional Chinese") << QStringList{"", "", "zh_TW.UTF-8", ""} << zh;
    QTest::newRow("English") << QStringList{"", "", "en_US.UTF-8", ""} << en;
    QTest::newRow("British English") << QStringList{"", "", "en_GB", ""} << en;
    QTest::newRow("bare en") << QStringList{"", "", "en", ""} << en;
    QTest::newRow("another language is English") << QStringList{"", "", "de_DE.UTF-8", ""} << en;
    QTest::newRow("a modifier") << QStringList{"", "", "sr_RS@latin", ""} << en;
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"", "en_US.UTF-8", "zh_CN.UTF-8", ""} << en;
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", ""} << zh;
    QTest::newRow("LC_ALL=C over an English LANG") << QStringList{"C", "", "en_US.UTF-8", ""} << zh;
    QTest::newRow("empty LC_ALL is not set") << QStringList{"", "", "en_US.UTF-8", ""} << en;
    QTest::newRow("LANGUAGE over the locale") << QStringList{"", "", "zh_CN.UTF-8", "en_US"} << en;
    QTest::newRow("LANGUAGE over LC_ALL") << QStringList{"en_US.UTF-8", "", "", "zh_CN"} << zh;
    // The list is read from the left: de and fr are passed over, zh_CN decides, and the en behind
    // it no longer counts. LANG=de_DE alone would give English, but an unknown language in this
    // list is skipped.
    QTest::newRow("LANGUAGE's first known language")
        << QStringList{"", "", "de_DE.UTF-8", "de:fr:zh_CN:en"} << zh;
    QTest::newRow("LANGUAGE without a known language leaves the locale")
        << QStringList{"", "", "zh_CN.UTF-8", "de:fr"} << zh;
    // Without the rule for C, en_US would win here as it does over zh_CN above.
    QTest::newRow("LANGUAGE is not heeded under C")
        << QStringList{"", "", "C.UTF-8", "en_US"} << zh;
    QTest::newRow("LANGUAGE is not heeded without a locale") << QStringList{"", "", "", "en"} << zh;
}

void TestUiLanguage::chosenFromTheLocale()
{
    QFETCH(QStringList, locale);
    QFETCH(UiLanguage, language);
    // Turns an empty entry into a null pointer and copies the others, because the bytes from
    // toUtf8() are gone once the lambda returns. The copies need delete[].
    const auto value = [&](int i) {
        return locale[i].isEmpty() ? nullptr : qstrdup(locale[i].toUtf8().constData());
    };
    char* values[] = {value(0), value(1), value(2), value(3)};
    const UiLanguage chosen = uiLanguageFor(values[0], values[1], values[2], values[3]);
    // Freed before the comparison, since a failing QCOMPARE returns from the function at once and
    // would leak them. A null entry is harmless to delete[].
    for (char* v : values)
        delete[] v;
    QCOMPARE(chosen, language);
    // An empty variable counts as not set, as the C library takes it.
    if (locale[0].isEmpty())
        QCOMPARE(uiLanguageFor("", nullptr, locale[2].toUtf8().constData(), nullptr),
                 uiLanguageFor(nullptr, nullptr, locale[2].toUtf8().constData(), nullptr));
}

void TestUiLanguage::cliSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<UiLanguage>("language");
    QTest::newRow("C.UTF-8") << QStringList{"C.UTF-8", "", "", ""} << UiLanguage::Chinese;
    QTest::newRow("Chinese") << QStringList{"", "", "zh_CN.UTF-8", ""} << UiLanguage::Chinese;
    QTest::newRow("English") << QStringList{"", "", "en_US.UTF-8", ""} << UiLanguage::English;
    QTest::newRow("LANGUAGE=en") << QStringList{"", "", "zh_CN.UTF-8", "en"} << UiLanguage::English;
}

// Every road of orbeck-cli: the quick wake that runs without Qt, the commands, and Qt's own
// option parsing.
void TestUiLanguage::cliSpeaksTheLocalesLanguage()
{
    QFETCH(QStringList, locale);
    QFETCH(UiLanguage, language);
    CliHome home;
    home.setLocale(locale);

    // A namespace with loopback alone: the quick wake has nothing to send from, and says so.
    const NetnsGroup group(QStringLiteral("uilang%1").arg(::getpid()), {QStringLiteral("lone")});
    QVERIFY2(group.error().isEmpty(), qPrintable(group.error()));
    const CliRun quick =
        home.run({"wake", "01:23:45:67:89:af"}, group.name(QStringLiteral("lone")));
    // Exit code 1 is for a wake that was understood but could not be sent; the unknown computer
    // and the wrong option below end with 2.
    QCOMPARE(quick.exitCode, 1);
    // The whole of stderr must equal the message and its newline, so any extra line fails. The
    // later checks with contains leave room for other output.
    QCOMPARE(quick.err,
             loadString(StringId::CLI_NO_SOURCE, language).arg("01:23:45:67:89:af") + u'\n');

    // An empty list is no failure: the exit code stays 0 although a hint goes to stderr.
    const CliRun empty = home.run({"list"});
    QCOMPARE(empty.exitCode, 0);
    QCOMPARE(empty.err.trimmed(), loadString(StringId::CLI_EMPTY_LIST_HINT, language));

    const CliRun unknown = home.run({"wake", "NoSuchComputer"});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(
        unknown.err.contains(
            loadString(StringId::CLI_BAD_TARGET, language).arg(QStringLiteral("NoSuchComputer"))),
        qPrintable(unknown.err));

    const CliRun badOption = home.run({"list", "--no-such-option"});
    QCOMPARE(badOption.exitCode, 2);
    QVERIFY2(badOption.err.contains(
                 loadString(StringId::CLI_WRONG_ARGUMENTS, language).arg(QStringLiteral("list"))),
             qPrintable(badOption.err));
    // Qt's own line about the option follows the same language.
    QCOMPARE(badOption.err.contains(kChinese), language == UiLanguage::Chinese);
}

void TestUiLanguage::cliHelpIsWhollyEnglish()
{
    CliHome home;
    home.setLocale({"", "", "en_US.UTF-8", ""});
    for (const QStringList& arguments :
         {QStringList{"--help"}, QStringList{"wake", "--help"}, QStringList{"add", "--help"}}) {
        const CliRun help = home.run(arguments);
        QCOMPARE(help.exitCode, 0);
        // Proves that help was really printed; an empty output would otherwise pass the check for
        // Chinese characters below.
        QVERIFY2(help.out.contains(QStringLiteral("Usage:")), qPrintable(help.out));
        QVERIFY2(!help.out.contains(kChinese), qPrintable(help.out));
    }
}

QTEST_MAIN(TestUiLanguage)
#include "tst_uilanguage.moc"
