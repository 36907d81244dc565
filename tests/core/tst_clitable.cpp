#include "clirunner.h"
#include "core/strings/stringtable.h"
#include "core/xmlfile/listfile.h"
#include "netns.h"
#include "tempstore.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QByteArray kThree = storeText(
    {"PC-1,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,SN0002", "PC-3,00-01-06-98-91-2C,"},
    "ComputerDefault=PC-2\n");

constexpr int kNoLimit = -1;

// Each command with a command line it carries out on kThree, and how many positional arguments
// it takes. Those that reach the network run inside namespaces of the test's own.
struct CommandLine
{
    const char* name;
    QStringList positional;
    QStringList options;
    int minArguments;
    int maxArguments;
    bool inNamespace;
};

const QList<CommandLine>& commandLines()
{
    static const QList<CommandLine> lines{
        {"list", {}, {}, 0, 0, false},
        {"wake", {"00:11:22:33:44:55"}, {}, 0, kNoLimit, true},
        {"add", {"PC-4", "001122334455", "AB12CD"}, {}, 2, 3, false},
        {"edit", {"PC-1"}, {"--sn", "AB12CD"}, 1, 1, false},
        {"remove", {"PC-1"}, {}, 1, 1, false},
        {"import", {"$DIR/list.xml"}, {}, 1, 1, false},
        {"export", {"$DIR/out.xml"}, {}, 1, 1, false},
        {"default", {"PC-3"}, {}, 0, 1, false},
        {"scan", {}, {}, 0, 0, true},
        {"status", {"PC-1"}, {}, 0, kNoLimit, true},
        {"config", {"set", "WakePort", "7"}, {}, 0, 3, false},
    };
    return lines;
}

// "$DIR" in an argument stands for the home's folder.
QStringList withDir(QStringList arguments, const CliHome& home)
{
    for (QString& argument : arguments)
        argument.replace("$DIR", home.path());
    return arguments;
}

// A list file to import, beside the store.
void writeListFile(const CliHome& home)
{
    QVERIFY(saveListFile(home.path() + "/list.xml", {{"PC-9", "00-11-22-33-44-99", ""}}));
}

// Sets or clears the immutable flag of a folder: while it is set, not even root can make a file
// in it, so the store beside it can't be saved.
bool setImmutable(const QString& folder, bool immutable)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Keeps a folder immutable while it lives.
class ImmutableFolder final
{
public:
    explicit ImmutableFolder(const QString& folder)
        : m_folder(folder)
        , m_set(setImmutable(folder, true))
    {}
    ~ImmutableFolder()
    {
        if (m_set)
            setImmutable(m_folder, false);
    }
    Q_DISABLE_COPY_MOVE(ImmutableFolder)

    bool isSet() const { return m_set; }

private:
    QString m_folder;
    bool m_set;
};

} // namespace

class TestCliTable : public QObject
{
    Q_OBJECT
private slots:
    void argumentsAndJson_data();
    void argumentsAndJson();
    void failedSaveReportsNothingDone_data();
    void failedSaveReportsNothingDone();
};

// Every command is held to its number of positional arguments, before it reads or changes
// anything, with the same message; each takes --json.
void TestCliTable::argumentsAndJson_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("inNamespace");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // for a usage error: all of standard error

    for (const CommandLine& line : commandLines()) {
        const QString name = line.name;
        const QString wrongCount = "参数不对；orbeck-cli " + name + " --help 说明用法。\n";
        if (line.minArguments > 0) {
            QTest::addRow("%s: too few", line.name)
                << QStringList{name} + line.positional.mid(0, line.minArguments - 1) + line.options
                << false << 2 << wrongCount;
        }
        if (line.maxArguments != kNoLimit) {
            QStringList tooMany = line.positional;
            while (tooMany.size() <= line.maxArguments)
                tooMany.append("x");
            QTest::addRow("%s: too many", line.name)
                << QStringList{name} + tooMany + line.options << false << 2 << wrongCount;
        }
        QTest::addRow("%s: --json", line.name)
            << QStringList{name, "--json"} + line.positional + line.options << line.inNamespace << 0
            << QString();
    }
}

void TestCliTable::argumentsAndJson()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, inNamespace);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    std::optional<NetnsPair> netns;
    if (inNamespace) {
        ORBECK_SKIP_WITHOUT_NETNS();
        netns.emplace();
        QVERIFY2(netns->error().isEmpty(), qPrintable(netns->error()));
    }
    const CliHome home(kThree);
    writeListFile(home);
    const QByteArray before = home.storeText();

    const CliRun run = home.run(withDir(arguments, home), netns ? netns->sender() : QString());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    if (exitCode == 2) {
        QCOMPARE(run.err, err);
        QCOMPARE(run.out, QString());
        QCOMPARE(home.storeText(), before);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError && json.isArray(), qPrintable(run.out));
    QVERIFY2(!json.array().isEmpty(), qPrintable(run.out));
}

// When the store can't be saved, a command that changes it fails with the reason and reports
// nothing as done, in lines or in rows, and the store keeps what it held.
void TestCliTable::failedSaveReportsNothingDone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString listNotSaved = "电脑列表保存失败！";
    const QString settingsNotSaved = "设置保存失败！";

    QTest::newRow("add") << QStringList{"add", "PC-4", "001122334455"} << listNotSaved;
    QTest::newRow("edit: rename the default")
        << QStringList{"edit", "PC-2", "--name", "客厅"} << listNotSaved;
    QTest::newRow("remove the default") << QStringList{"remove", "PC-2"} << listNotSaved;
    QTest::newRow("import") << QStringList{"import", "$DIR/list.xml"} << listNotSaved;
    QTest::newRow("default") << QStringList{"default", "PC-3"} << listNotSaved;
    QTest::newRow("config set") << QStringList{"config", "set", "WakePort", "7"}
                                << settingsNotSaved;
    QTest::newRow("config set WakeIPv6")
        << QStringList{"config", "set", "WakeIPv6", "1"} << settingsNotSaved;
}

void TestCliTable::failedSaveReportsNothingDone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliHome home(kThree);
    writeListFile(home);
    // The edit lock is taken before the save; it must be there before the folder is shut.
    QFile lock(home.storePath() + ".edit.lock");
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.close();
    const QByteArray before = home.storeText();
    const ImmutableFolder shut(QFileInfo(home.storePath()).absolutePath());
    if (!shut.isSet())
        QSKIP("this file system has no immutable folders");

    for (const bool json : {false, true}) {
        const CliRun run =
            home.run(withDir(arguments, home) + (json ? QStringList{"--json"} : QStringList{}));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(run.out, json ? QString("[\n]\n") : QString());
        QCOMPARE(home.storeText(), before);
    }
}

QTEST_GUILESS_MAIN(TestCliTable)
#include "tst_clitable.moc"
