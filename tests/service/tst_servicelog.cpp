/*
 * Checks what the service log writes to stderr and which level names it accepts. The filter and
 * line tests set the log name, start capturing stderr, log one line and compare the captured bytes
 * exactly, prefix and newline included. The log name and level outlive a single test, so the level
 * is put back after each one. The name tests only parse text and write no log.
 */
#include "service/logline.h"
#include "stdcapture.h"

#include <QTest>

Q_DECLARE_METATYPE(LogLevel)

// The services' log as journald reads it: each line with its priority in front, and nothing
// below the level set.
class TestServiceLog : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs this after every data row too. Without it, the last row's Error level would stay
    // set and suppress the info line that oneEventIsOneLine expects.
    void cleanup() { setLogLevel(LogLevel::Info); }
    void linesBelowTheLevelAreLeftOut_data();
    void linesBelowTheLevelAreLeftOut();
    void oneEventIsOneLine();
    void levelNames_data();
    void levelNames();
};

void TestServiceLog::linesBelowTheLevelAreLeftOut_data()
{
    QTest::addColumn<LogLevel>("level");
    QTest::addColumn<LogLevel>("line");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("an error at info")
        << LogLevel::Info << LogLevel::Error << QByteArray("<3>orbeck-test: text\n");
    QTest::newRow("a warning at info")
        << LogLevel::Info << LogLevel::Warning << QByteArray("<4>orbeck-test: text\n");
    QTest::newRow("info at info") << LogLevel::Info << LogLevel::Info
                                  << QByteArray("<6>orbeck-test: text\n");
    // An empty array means that nothing at all is written, not even a prefix or a newline.
    QTest::newRow("debug at info") << LogLevel::Info << LogLevel::Debug << QByteArray();
    QTest::newRow("debug at debug")
        << LogLevel::Debug << LogLevel::Debug << QByteArray("<7>orbeck-test: text\n");
    QTest::newRow("notice at warning") << LogLevel::Warning << LogLevel::Notice << QByteArray();
    // The level set is itself still written; only less severe lines are dropped.
    QTest::newRow("warning at warning")
        << LogLevel::Warning << LogLevel::Warning << QByteArray("<4>orbeck-test: text\n");
    QTest::newRow("an error at error")
        << LogLevel::Error << LogLevel::Error << QByteArray("<3>orbeck-test: text\n");
    QTest::newRow("a warning at error") << LogLevel::Error << LogLevel::Warning << QByteArray();
}

void TestServiceLog::linesBelowTheLevelAreLeftOut()
{
    QFETCH(LogLevel, level);
    QFETCH(LogLevel, line);
    setLogName("orbeck-test");
    setLogLevel(level);
    // Capturing has to start before the line is logged, or its bytes would be missed.
    StdCapture capture(stderr);
    logLine(line, QStringLiteral("text"));
    QTEST(capture.finish(), "written");
}

void TestServiceLog::oneEventIsOneLine()
{
    setLogName("orbeck-test");
    StdCapture capture(stderr);
    // A line without a level is an info line.
    logLine(QStringLiteral("a\n<3>orbeck-test: forged\r"));
    // The line feed and the carriage return each become a space, so the forged <3> stays inside
    // the text, where it can't pass for a priority. The only newline is the one ending the event.
    QCOMPARE(capture.finish(), QByteArray("<6>orbeck-test: a <3>orbeck-test: forged \n"));
}

void TestServiceLog::levelNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<LogLevel>>("level");
    QTest::newRow("error") << "error" << std::optional(LogLevel::Error);
    QTest::newRow("warning") << "warning" << std::optional(LogLevel::Warning);
    QTest::newRow("notice") << "notice" << std::optional(LogLevel::Notice);
    QTest::newRow("info") << "info" << std::optional(LogLevel::Info);
    QTest::newRow("debug") << "debug" << std::optional(LogLevel::Debug);
    QTest::newRow("any case") << "Debug" << std::optional(LogLevel::Debug);
    // Refused, although 3 is the priority written for errors: only names count.
    QTest::newRow("a number") << "3" << std::optional<LogLevel>();
    QTest::newRow("syslog's short name") << "warn" << std::optional<LogLevel>();
    QTest::newRow("empty") << "" << std::optional<LogLevel>();
}

void TestServiceLog::levelNames()
{
    QFETCH(QString, text);
    QTEST(parseLogLevel(text), "level");
}

QTEST_GUILESS_MAIN(TestServiceLog)
#include "tst_servicelog.moc"
