// orbeck as the real process: --help and --version answer without any display; everything else
// starts the window as before.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A home of its own and no window system at all: no display, no platform plugin chosen.
QProcessEnvironment bareEnvironment(const QString& home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    return env;
}

} // namespace

class TestOrbeckInfoOptions : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void otherwiseStartsTheWindow_data();
    void otherwiseStartsTheWindow();
    void withoutWindowSystemSaysSoInOneLine_data();
    void withoutWindowSystemSaysSoInOneLine();
};

void TestOrbeckInfoOptions::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("bVersion");

    QTest::newRow("--version") << QStringList{"--version"} << true;
    QTest::newRow("-v") << QStringList{"-v"} << true;
    QTest::newRow("after a Qt option") << QStringList{"-platform", "xcb", "--version"} << true;
    QTest::newRow("--help") << QStringList{"--help"} << false;
    QTest::newRow("-h") << QStringList{"-h"} << false;
    // -reverse is one of Qt's words, not -r -e -v ...
    QTest::newRow("-reverse is no -v") << QStringList{"-reverse", "--help"} << false;
    QTest::newRow("help wins") << QStringList{"--version", "--help"} << false;
}

void TestOrbeckInfoOptions::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, bVersion);

    const QTemporaryDir home;
    QProcess orbeck;
    orbeck.setProcessEnvironment(bareEnvironment(home.path()));
    orbeck.start(QStringLiteral(ORBECK_PROGRAM), arguments);
    QVERIFY(orbeck.waitForFinished(30000));
    QCOMPARE(orbeck.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orbeck.exitCode(), 0);
    const QString out = QString::fromUtf8(orbeck.readAllStandardOutput());
    if (bVersion) {
        QCOMPARE(out, QStringLiteral("orbeck " ORBECK_VERSION "\n"));
    } else {
        QVERIFY2(out.startsWith(QStringLiteral("用法：orbeck")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("--help")));
        QVERIFY(out.contains(QStringLiteral("--version")));
    }
    QCOMPARE(orbeck.readAllStandardError(), QByteArray());
    // Nothing of the user's is written by a question about the program.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestOrbeckInfoOptions::otherwiseStartsTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no arguments") << QStringList{};
    QTest::newRow("an option orbeck does not know") << QStringList{"--frobnicate"};
    QTest::newRow("a word with a v in it") << QStringList{"-reverse"};
}

void TestOrbeckInfoOptions::otherwiseStartsTheWindow()
{
    QFETCH(QStringList, arguments);

    const QTemporaryDir home;
    QProcess orbeck;
    QProcessEnvironment env = bareEnvironment(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    orbeck.setProcessEnvironment(env);
    orbeck.start(QStringLiteral(ORBECK_PROGRAM), arguments);
    QVERIFY(orbeck.waitForStarted());
    // The window runs until it is closed: the program is still there a while later.
    QVERIFY2(!orbeck.waitForFinished(1500), orbeck.readAllStandardOutput().constData());
    QCOMPARE(orbeck.readAllStandardOutput(), QByteArray());
    orbeck.terminate();
    QVERIFY(orbeck.waitForFinished(10000));
}

void TestOrbeckInfoOptions::withoutWindowSystemSaysSoInOneLine_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");
    QTest::newRow("no display set") << QString() << QString();
    // A local display number no server has: the socket it names does not exist.
    QTest::newRow("display not there") << "DISPLAY"
                                       << ":4711";
    QTest::newRow("no such platform plugin") << "QT_QPA_PLATFORM"
                                             << "nosuchplatform";
}

// Over ssh or in a service: no abort with Qt's advice to reinstall, one line and exit code 1.
void TestOrbeckInfoOptions::withoutWindowSystemSaysSoInOneLine()
{
    QFETCH(QString, variable);
    QFETCH(QString, value);
    const QTemporaryDir home;
    QProcessEnvironment env = bareEnvironment(home.path());
    if (!variable.isEmpty())
        env.insert(variable, value);
    QProcess orbeck;
    orbeck.setProcessEnvironment(env);
    orbeck.start(QStringLiteral(ORBECK_PROGRAM), {});
    QVERIFY(orbeck.waitForFinished(30000));
    QCOMPARE(orbeck.exitStatus(), QProcess::NormalExit);
    QCOMPARE(orbeck.exitCode(), 1);
    QCOMPARE(orbeck.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromUtf8(orbeck.readAllStandardError()),
             QStringLiteral("无法打开窗口：没有可用的图形显示。在命令行中请使用 orbeck-cli。\n"));
}

QTEST_GUILESS_MAIN(TestOrbeckInfoOptions)
#include "tst_orbeckinfooptions.moc"
