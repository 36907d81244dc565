/*
 * Runs single lines and single values through the settings reader and writer in memory, then
 * checks a store that works on a file. Each slot whose name ends in _data fills a table, and Qt
 * Test runs the slot of the same name once per row. The round trip feeds the writer's output
 * straight to the reader, so the two have to agree on escapes, padding and line ends. The path
 * check needs XDG_CONFIG_HOME set in the environment before the process starts.
 */
#include "core/settings/conffileformat.h"
#include "tempstore.h"

#include <QBuffer>
#include <QTest>

// The settings file is edited by hand: what stands on a line is what the program reads, and what
// the program writes reads back exactly.
class TestConfFileFormat : public QObject
{
    Q_OBJECT
private slots:
    void readsLinesVerbatim_data();
    void readsLinesVerbatim();
    void writeReadRoundTrip_data();
    void writeReadRoundTrip();
    void writesSectionsInNaturalOrder();
    void storeFileLivesUnderTheCompanyKey();
};

void TestConfFileFormat::readsLinesVerbatim_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("comma list stays one text")
        << QByteArray("K=PC-1,00-01-06-98-91-2A,") << "PC-1,00-01-06-98-91-2A,";
    QTest::newRow("spaces around commas") << QByteArray("K= a , b ") << " a , b ";
    QTest::newRow("semicolon is no comment") << QByteArray("K=a;b") << "a;b";
    QTest::newRow("quotes kept") << QByteArray("K=\"a\"") << "\"a\"";
    // In the file this is C:\temp\new. The pairs \t and \n must stay two characters each, not turn
    // into a tab and a line feed.
    QTest::newRow("lone backslash kept") << QByteArray("K=C:\\temp\\new") << "C:\\temp\\new";
    QTest::newRow("escaped backslash") << QByteArray("K=a\\\\b") << "a\\b";
    // The b is itself a hex digit, so the reader has to stop after two: \x0A gives the line feed
    // and b stays text.
    QTest::newRow("escaped line break") << QByteArray("K=a\\x0Ab") << "a\nb";
    // The slot appends \n to each line, so this one ends in \r\n, and the \r must not end up in
    // the value.
    QTest::newRow("CRLF line end") << QByteArray("K=abc\r") << "abc";
    QTest::newRow("equals in value") << QByteArray("K=a=b") << "a=b";
    QTest::newRow("utf-8") << QByteArray("K=客厅电脑") << "客厅电脑";
    QTest::newRow("empty") << QByteArray("K=") << "";
    // Blanks around the key are dropped, while those after the equals sign belong to the value.
    QTest::newRow("key padded") << QByteArray("  K  =x") << "x";
}

void TestConfFileFormat::readsLinesVerbatim()
{
    QFETCH(QByteArray, line);
    // The byte order mark stands directly before the first semicolon; a reader that kept it would
    // not find the comment sign at the start of the line.
    QByteArray file = "\xEF\xBB\xBF; comment\n# comment\n[S]\n" + line + "\n";
    QBuffer buffer(&file);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QSettings::SettingsMap map;
    QVERIFY(readConfFile(buffer, map));
    // Comparing the whole key list also proves that neither comment line became an entry.
    QCOMPARE(map.keys(), QStringList{"S/K"});
    QTEST(map.value("S/K").toString(), "value");
}

void TestConfFileFormat::writeReadRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "PC-1,00-01-06-98-91-2A,";
    QTest::newRow("backslash escapes look-alikes") << "\\x41 \\\\ \\n \\";
    // The NUL is added as a QChar because inside the literal it would end the string.
    QTest::newRow("control characters") << QString("a\nb\rc\td") + QChar(0) + QChar(0x1F);
    QTest::newRow("padding") << "  both ends  ";
    QTest::newRow("chinese") << "书房电脑，二楼";
    QTest::newRow("comment-like") << "; # [x]";
}

void TestConfFileFormat::writeReadRoundTrip()
{
    QFETCH(QString, value);
    // A key without a slash belongs to no section, so it has to be written before the first
    // section header.
    QSettings::SettingsMap written{{"Section/Key", value}, {"Top", value}};
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(writeConfFile(buffer, written));
    QVERIFY(!buffer.data().contains('\r'));
    // This also catches a line feed written raw: in the control characters row the value holds one
    // and is written twice, which would make the count 6.
    QCOMPARE(buffer.data().count('\n'), 4); // top key, blank line, section, key

    buffer.close();
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QSettings::SettingsMap read;
    QVERIFY(readConfFile(buffer, read));
    QCOMPARE(read.value("Section/Key").toString(), value);
    QCOMPARE(read.value("Top").toString(), value);
}

void TestConfFileFormat::writesSectionsInNaturalOrder()
{
    TempStore temp;
    // Stored in descending order so that insertion order can't pass, while plain text order would
    // put Computer10 before Computer2.
    for (int n : {10, 2, 1})
        temp.store().writeProfileString("ComputerList", QStringLiteral("Computer%1").arg(n), "x");
    temp.store().writeProfileInt("ComputerList", "ComputerCount", 3);
    QVERIFY(temp.store().flush());
    QCOMPARE(temp.fileContent(), QByteArray("[ComputerList]\nComputer1=x\nComputer2=x\n"
                                            "Computer10=x\nComputerCount=3\n"));
}

void TestConfFileFormat::storeFileLivesUnderTheCompanyKey()
{
    // The test's own XDG_CONFIG_HOME stands in for ~/.config.
    ProfileStore store;
    QCOMPARE(store.fileName(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tarnoc/" +
                                   QCoreApplication::applicationName() + ".conf");
}

QTEST_GUILESS_MAIN(TestConfFileFormat)
#include "tst_conffileformat.moc"
