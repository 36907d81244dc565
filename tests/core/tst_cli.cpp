/*
 * Runs the command-line program in a temporary home and checks its exit code, what it prints and
 * the store it leaves behind. Most stores start from a text such as kThree and are read back
 * through ProfileStore, except where a test compares the raw text. Remote wakes go to a local HTTP
 * server whose recorded requests are examined. Local wakes, scans and waits run inside network
 * namespaces, where a receiver or a simulated sleeping computer sees the packets.
 */
#include "clirunner.h"
#include "core/list/macaddress.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "magicpackets.h"
#include "netns.h"
#include "rawhttpserver.h"
#include "tempstore.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

// Lets the enum travel through the QVariant-based test table, where remoteRoad_data() declares a
// column of it. It stands outside the unnamed namespace because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)

namespace {

// The usual starting store. PC-2 is both the default and the one entry with an SN, so waking it
// takes the remote road, while PC-1 and PC-3 are the neighbours that an edit or removal must leave
// alone. A change here shifts the expected output of many rows.
const QByteArray kThree = storeText(
    {"PC-1,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,SN0002", "PC-3,00-01-06-98-91-2C,"},
    "ComputerDefault=PC-2\n");

// The stored list as "name,MAC,SN" texts, and the default.
QStringList storedList(const CliHome& home)
{
    // A new ProfileStore is built on each call, so the list is read from what the child process
    // saved.
    QStringList entries;
    for (const ComputerEntry& entry : readComputerList(ProfileStore(home.storePath())))
        entries << formatComputerEntry(entry);
    return entries;
}

// Gives an empty text when the store names no default, which the rows expecting "" rely on.
QString storedDefault(const CliHome& home)
{
    return computerDefault(ProfileStore(home.storePath()));
}

// "$DIR" in an argument stands for the home's folder.
QStringList withDir(QStringList arguments, const CliHome& home)
{
    // Works on the by-value copy, so the row's own list stays as it was. The placeholder is needed
    // because rows are built before the test creates its home, whose path is not known until then.
    for (QString& argument : arguments)
        argument.replace("$DIR", home.path());
    return arguments;
}

// Output that does not parse, or whose top level is not an array, comes back as an empty array.
// Callers that compare the size catch both cases.
QJsonArray jsonOf(const CliRun& run)
{
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

} // namespace

// Qt Test runs each private slot as a test function; one ending in _data is called first to fill
// the table, and its partner then runs once per row. The tests share no state: each builds its own
// CliHome, so they can run alone or in any order.
class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersion();
    void commandLines_data();
    void commandLines();
    void badInput_data();
    void badInput();
    void jsonRows();
    void emptyListHint();
    void exportThenImport();
    void importCountsUnreadable();
    void remoteRoad_data();
    void remoteRoad();
    void storedNameBeforeMac();
    void remoteRoadWithoutService_data();
    void remoteRoadWithoutService();
    void config_data();
    void config();
    void readmeSettingsAndConfig();
    void localRoadInNamespaces_data();
    void localRoadInNamespaces();
    void localRoadWithoutAddress_data();
    void localRoadWithoutAddress();
    void twoProcessesSaveAtOnce();
    void scanAndStatusInNamespaces();
    void wakeAndWait_data();
    void wakeAndWait();
    void wakeAndWaitOnTerminal();
};

void TestCli::helpAndVersion()
{
    const CliHome home;
    const CliRun help = home.run({"--help"});
    QCOMPARE(help.exitCode, 0);
    // The two leading blanks and the trailing one tie each name to the command column, so that
    // "add" can't be satisfied by a word in running text.
    for (const char* command :
         {"list", "wake", "add", "edit", "remove", "import", "export", "default", "config"})
        QVERIFY2(help.out.contains(QString("  ") + command + ' '), command);
    // The exit codes are part of the help; 2 is documented there as the usage error that
    // badInput() expects.
    QVERIFY(help.out.contains("2  用法错误"));
    const CliRun wakeHelp = home.run({"wake", "--help"});
    QCOMPARE(wakeHelp.exitCode, 0);
    for (const char* option : {"--port", "--to", "--from", "--repeat", "--json"})
        QVERIFY2(wakeHelp.out.contains(option), option);
    const CliRun version = home.run({"--version"});
    QCOMPARE(version.exitCode, 0);
    // The version macro is a string literal joined at compile time. The whole output is compared,
    // so an extra line would fail.
    QCOMPARE(version.out, QString("orbeck-cli " ORBECK_VERSION "\n"));
    // A home built without a text has no store file, and asking for help or the version must not
    // create one.
    QVERIFY(!QFile::exists(home.storePath()));
}

// Calls that must succeed. "after" is the complete stored list in order and "defaultAfter" the
// default's name, so the rows that only read also show that nothing was changed.
void TestCli::commandLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("defaultAfter");
    const QStringList three{"PC-1,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,SN0002",
                            "PC-3,00-01-06-98-91-2C,"};

    // The default is marked with an asterisk in the first column, where the others have a blank.
    // An entry without an SN ends right after its MAC, with no trailing blanks.
    QTest::newRow("list") << kThree << QStringList{"list"}
                          << "  PC-1  00-01-06-98-91-2A\n"
                             "* PC-2  00-01-06-98-91-2B  SN0002\n"
                             "  PC-3  00-01-06-98-91-2C\n"
                          << three << "PC-2";
    // Columns are aligned by display width, not by character count. The first name has four
    // characters but takes eight cells, so "PC" is followed by six blanks of padding and the two
    // of the column gap.
    QTest::newRow("list, wide names")
        << storeText({"书房电脑,00-01-06-98-91-2A,", "PC,00-01-06-98-91-2B,"})
        << QStringList{"list"} << "  书房电脑  00-01-06-98-91-2A\n  PC        00-01-06-98-91-2B\n"
        << QStringList{"书房电脑,00-01-06-98-91-2A,", "PC,00-01-06-98-91-2B,"} << "";
    QTest::newRow("list names") << kThree << QStringList{"list", "--names"} << "PC-1\nPC-2\nPC-3\n"
                                << three << "PC-2";
    // Typed forms are normalised before they are saved: colons become hyphens, and both the MAC
    // and the SN are raised to upper case, so ab12cd is stored as AB12CD.
    QTest::newRow("add, colons in lower case")
        << kThree << QStringList{"add", "PC-4", "00:0a:0b:0c:0d:0e", "ab12cd"}
        << "已添加电脑：PC-4\n"
        << three + QStringList{"PC-4,00-0A-0B-0C-0D-0E,AB12CD"} << "PC-2";
    // Three groups of four digits are cut into pairs: 000a gives the fields 00 and 0A.
    QTest::newRow("add, dots") << kThree << QStringList{"add", "PC-4", "000a.0b0c.0d0e"}
                               << "已添加电脑：PC-4\n"
                               << three + QStringList{"PC-4,00-0A-0B-0C-0D-0E,"} << "PC-2";
    QTest::newRow("add, bare digits, Chinese name")
        << kThree << QStringList{"add", "书房", "000a0b0c0d0e"} << "已添加电脑：书房\n"
        << three + QStringList{"书房,00-0A-0B-0C-0D-0E,"} << "PC-2";
    // At two bytes a character the sixteen characters fill the limit of 32 exactly. In UTF-8 they
    // would take 48, so the limit can't be counted in that encoding. The row that goes over it is
    // in badInput_data().
    QTest::newRow("add, 16 chinese = 32 bytes")
        << kThree << QStringList{"add", "一二三四五六七八九十一二三四五六", "000a0b0c0d0e"}
        << "已添加电脑：一二三四五六七八九十一二三四五六\n"
        << three + QStringList{"一二三四五六七八九十一二三四五六,00-0A-0B-0C-0D-0E,"} << "PC-2";
    // Saved when lengths were bytes of UTF-8 (32), 64 bytes as the list counts now.
    QTest::newRow("edit: a stored name keeps its length")
        << storeText({QString(16, QChar(0xE4)) + ",00-01-06-98-91-2A,"})
        << QStringList{"edit", QString(16, QChar(0xE4)), "--sn", "abc123"}
        << "已修改电脑：" + QString(16, QChar(0xE4)) + "\n"
        << QStringList{QString(16, QChar(0xE4)) + ",00-01-06-98-91-2A,ABC123"} << "";
    // The first entry of a new store does not become the default by itself.
    QTest::newRow("add to no store")
        << QByteArray() << QStringList{"add", "PC-1", "0001069891AB"} << "已添加电脑：PC-1\n"
        << QStringList{"PC-1,00-01-06-98-91-AB,"} << "";
    // An empty --sn value clears the field, while leaving the option out keeps it, as SN0002
    // survives in the rename row below.
    QTest::newRow("edit MAC, clear SN")
        << kThree << QStringList{"edit", "PC-2", "--mac", "00:11:22:33:44:55", "--sn", ""}
        << "已修改电脑：PC-2\n"
        << QStringList{three[0], "PC-2,00-11-22-33-44-55,", three[2]} << "PC-2";
    // The default is stored as a name, so a rename has to carry it along; otherwise it would point
    // at a computer that is no longer listed. The message already uses the new name.
    QTest::newRow("rename the default")
        << kThree << QStringList{"edit", "PC-2", "--name", "客厅"} << "已修改电脑：客厅\n"
        << QStringList{three[0], "客厅,00-01-06-98-91-2B,SN0002", three[2]} << "客厅";
    QTest::newRow("remove") << kThree << QStringList{"remove", "PC-1"} << "已删除电脑：PC-1\n"
                            << three.mid(1) << "PC-2";
    QTest::newRow("remove the default: no default left")
        << kThree << QStringList{"remove", "PC-2"} << "已删除电脑：PC-2\n"
        << QStringList{three[0], three[2]} << "";
    // A stored list may hold one name twice. The first match goes, the entry ending in 2A, and
    // because another PC-2 remains the default still refers to a listed computer.
    QTest::newRow("remove one of two of the default's name: the default stays")
        << storeText({"PC-2,00-01-06-98-91-2A,", "PC-2,00-01-06-98-91-2B,"},
                     "ComputerDefault=PC-2\n")
        << QStringList{"remove", "PC-2"} << "已删除电脑：PC-2\n"
        << QStringList{"PC-2,00-01-06-98-91-2B,"} << "PC-2";
    QTest::newRow("set the default")
        << kThree << QStringList{"default", "PC-3"} << "默认电脑：PC-3\n"
        << three << "PC-3";
    // Without an argument the command only reads, and prints the bare name without the label of
    // the row above.
    QTest::newRow("show the default") << kThree << QStringList{"default"} << "PC-2\n"
                                      << three << "PC-2";
}

void TestCli::commandLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QFETCH(QStringList, after);
    QFETCH(QString, defaultAfter);
    const CliHome home(file);
    const CliRun run = home.run(arguments);
    // Checked before the output, with the child's own error text as the failure message, since a
    // failed call would make the later comparisons hard to read.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, out);
    QCOMPARE(storedList(home), after);
    QCOMPARE(storedDefault(home), defaultAfter);
}

// Each is refused with a clear message and exit 2, prints nothing on standard output and leaves
// the store as it was.
void TestCli::badInput_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("arguments");
    // A fragment that must occur somewhere in standard error, not the whole text. That is why some
    // rows give just an option's name or the rejected value.
    QTest::addColumn<QString>("message");
    // Only the text before the first CRLF is kept, so the match depends neither on the later lines
    // nor on the line ends that reach standard error.
    const QString badMac = loadString(StringId::IDS_BAD_MAC).section("\r\n", 0, 0);

    QTest::newRow("no command") << kThree << QStringList{} << "请给出命令";
    QTest::newRow("unknown command") << kThree << QStringList{"frob"} << "未知命令：frob";
    // A near miss, here two swapped letters, gets a second line with the suggestion after the
    // usual message.
    QTest::newRow("unknown command, a close one")
        << kThree << QStringList{"wkae", "PC-1"} << "未知命令：wkae\n是不是要找：wake？";
    QTest::newRow("unknown option") << kThree << QStringList{"list", "--bogus"} << "bogus";
    QTest::newRow("option without its value") << kThree << QStringList{"wake", "--port"} << "port";
    QTest::newRow("empty MAC") << kThree << QStringList{"add", "PC-4", ""} << badMac;
    QTest::newRow("five fields") << kThree << QStringList{"add", "PC-4", "00:11:22:33:44"}
                                 << badMac;
    QTest::newRow("name with a comma")
        << kThree << QStringList{"add", "a,b", "00:11:22:33:44:55"} << "电脑名称中不能含有逗号";
    QTest::newRow("SN with a comma")
        << kThree << QStringList{"add", "PC-4", "001122334455", "ab,cde"}
        << "开机盒序列号中不能含有逗号";
    QTest::newRow("short SN") << kThree << QStringList{"add", "PC-4", "001122334455", "abc"}
                              << "SN数据格式不正确";
    QTest::newRow("listed name") << kThree << QStringList{"add", "PC-1", "001122334455"}
                                 << "列表中已有同名的电脑";
    // Eighteen characters at two bytes each make 36, over the limit of 32.
    QTest::newRow("name over 32 bytes: 18 chinese")
        << kThree << QStringList{"add", "这是一个非常非常非常非常长的电脑名字", "001122334455"}
        << "请输入不多于 32 个的字符";
    // With four bytes for each 0xE4 character, fifteen of them and an "a" make 61. The new name is
    // shorter than the stored one and still refused, because only an unchanged name is exempt from
    // the limit.
    QTest::newRow("edit: a stored name kept, a changed one over 32 bytes")
        << storeText({QString(16, QChar(0xE4)) + ",00-01-06-98-91-2A,"})
        << QStringList{"edit", QString(16, QChar(0xE4)), "--name", QString(15, QChar(0xE4)) + "a"}
        << "请输入不多于 32 个的字符";
    QTest::newRow("too many arguments")
        << kThree << QStringList{"add", "PC-4", "001122334455", "ABC123", "x"} << "参数不对";
    QTest::newRow("edit: unknown name")
        << kThree << QStringList{"edit", "PC-9", "--sn", "ABC123"} << "列表中没有名为“PC-9”的电脑";
    // An edit that names no field is an error, not an empty success; the message points to the
    // options that would change something.
    QTest::newRow("edit: nothing to change") << kThree << QStringList{"edit", "PC-1"} << "--name";
    QTest::newRow("edit: another's name")
        << kThree << QStringList{"edit", "PC-1", "--name", "PC-2"} << "列表中已有同名的电脑";
    QTest::newRow("remove: unknown name") << kThree << QStringList{"remove", "PC-9"} << "PC-9";
    // Letter case is ignored and one digit differs, so three names are equally near and all are
    // offered, in list order. None is picked for the user, and nothing is removed.
    QTest::newRow("remove: close names")
        << kThree << QStringList{"remove", "pc-9"} << "是不是要找：PC-1、PC-2、PC-3？";
    QTest::newRow("edit: a close name")
        << kThree << QStringList{"edit", "PC1", "--sn", "ABC123"} << "是不是要找：PC-1？";
    // One character of four is far away when edits are counted, so this row covers the separate
    // match on a name's beginning.
    QTest::newRow("default: a name's beginning")
        << storeText({"书房电脑,00-01-06-98-91-2A,"}) << QStringList{"default", "书"}
        << "是不是要找：书房电脑？";
    // PC-33 is one edit from PC-3 but two from PC-1 and PC-2, and only the nearest name is
    // offered.
    QTest::newRow("status: a close name")
        << kThree << QStringList{"status", "PC-33"} << "是不是要找：PC-3？";
    QTest::newRow("wake: a close name")
        << kThree << QStringList{"wake", "PC1"} << "是不是要找：PC-1？";
    QTest::newRow("default: unknown name") << kThree << QStringList{"default", "PC-9"} << "PC-9";
    QTest::newRow("import: missing file")
        << kThree << QStringList{"import", "$DIR/none.xml"} << "文件不存在";
    QTest::newRow("import: a folder") << kThree << QStringList{"import", "$DIR"} << "不是普通文件";
    // This path names a file that exists but holds no computer list. The export row below uses the
    // same path as a target that is already there.
    QTest::newRow("import: not a list file")
        << kThree << QStringList{"import", "$DIR/Tarnoc/orbeck.conf"} << "无法读取电脑列表文件";
    QTest::newRow("export: file exists")
        << kThree << QStringList{"export", "$DIR/Tarnoc/orbeck.conf"} << "--force";
    // --force allows an existing file to be replaced, but it does not lift the check that the
    // target is a regular file.
    QTest::newRow("export: a folder")
        << kThree << QStringList{"export", "$DIR", "--force"} << "不是普通文件";
    QTest::newRow("wake: unknown target")
        << kThree << QStringList{"wake", "PC-9"} << "“PC-9”既不是列表中的电脑名称，也不是 MAC 地址";
    // One unreadable target refuses the whole call: the valid first one gives no output either.
    QTest::newRow("wake: one bad target of two")
        << kThree << QStringList{"wake", "00:11:22:33:44:55", "00:11:22:33:44"} << "00:11:22:33:44";
    // A typed MAC may have colons, but a stored one is read for a wake in the hyphen form alone,
    // so this entry is listed and yet can't be woken.
    QTest::newRow("wake: stored MAC unreadable")
        << storeText({"PC-1,01:23:45:67:89:AF,"}) << QStringList{"wake", "PC-1"} << badMac;
    QTest::newRow("wake: no default")
        << storeText({"PC-1,00-01-06-98-91-2A,"}) << QStringList{"wake"} << "尚未设置默认电脑";
    QTest::newRow("wake: port 0") << kThree << QStringList{"wake", "--port", "0", "PC-1"} << "端口";
    // 65536 is the first number that no longer fits a 16-bit port; with 0 in the row above, both
    // ends of the range 1 to 65535 are covered.
    QTest::newRow("wake: port too large")
        << kThree << QStringList{"wake", "--port", "65536", "PC-1"} << "65536";
    QTest::newRow("wake: destination not IPv4")
        << kThree << QStringList{"wake", "--to", "300.1.1.1", "PC-1"} << "300.1.1.1";
    QTest::newRow("wake: no such interface")
        << kThree << QStringList{"wake", "--from", "nosuch0", "PC-1"} << "nosuch0";
    // A well-formed address from a range reserved for documentation, so it is refused for not
    // belonging to this machine and not for its form.
    QTest::newRow("wake: address not local")
        << kThree << QStringList{"wake", "--from", "192.0.2.77", "PC-1"} << "192.0.2.77";
    QTest::newRow("wake: repeat 0")
        << kThree << QStringList{"wake", "--repeat", "0", "PC-1"} << "次数";
}

void TestCli::badInput()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliHome home(file);
    // The raw text and not the parsed list, so that a refused command that merely rewrote the file
    // in another layout would also be noticed.
    const QByteArray before = home.storeText();
    const CliRun run = home.run(withDir(arguments, home));
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(home.storeText(), before);
}

void TestCli::jsonRows()
{
    const CliHome home(kThree);
    const QJsonArray rows = jsonOf(home.run({"list", "--json"}));
    QCOMPARE(rows.size(), 3);
    // Compares the complete object, so an extra or missing key fails just as a wrong value does.
    // The parentheses keep the preprocessor from splitting the braced list at its commas.
    QCOMPARE(
        rows[1].toObject(),
        (QJsonObject{
            {"name", "PC-2"}, {"mac", "00-01-06-98-91-2B"}, {"sn", "SN0002"}, {"default", true}}));
    // A missing key would give an undefined value, which differs from false; the key must
    // therefore be present for computers that are not the default.
    QCOMPARE(rows[0].toObject().value("default"), QJsonValue(false));

    // The option may stand between the command and its arguments. The row reports the MAC as it
    // was stored, not as it was typed.
    const QJsonArray added = jsonOf(home.run({"add", "--json", "PC-4", "00:0a:0b:0c:0d:0e"}));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].toObject().value("mac"), QJsonValue("00-0A-0B-0C-0D-0E"));
    QCOMPARE(added[0].toObject().value("result"), QJsonValue("added"));
}

// An empty list says how to fill it, on standard error: the output stays the (empty) list.
void TestCli::emptyListHint()
{
    // No store file at all and a store with an empty list must behave alike.
    for (const QByteArray& file : {QByteArray(), storeText({})}) {
        const CliHome home(file);
        const CliRun run = home.run({"list"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.contains("orbeck-cli add") && run.err.contains("编辑"),
                 qPrintable(run.err));
        const CliRun json = home.run({"list", "--json"});
        QCOMPARE(jsonOf(json), QJsonArray());
        QVERIFY(json.err.contains("orbeck-cli add"));
    }
    // Once the list has entries the hint disappears, and standard error stays empty.
    const CliHome listed(kThree);
    QCOMPARE(listed.run({"list"}).err, QString());
}

void TestCli::exportThenImport()
{
    const CliHome source(kThree);
    const QString file = source.path() + "/computers.xml";
    const CliRun exported = source.run({"export", file});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.out, "已把 3 台电脑导出到 " + file + "。\n");
    // The file exists by now, so the same command is refused as a usage error until --force is
    // given.
    QCOMPARE(source.run({"export", file}).exitCode, 2);
    QCOMPARE(source.run({"export", "--force", file}).exitCode, 0);

    // Names already listed are skipped, as in the list editor.
    const CliHome target(storeText({"PC-2,AA-AA-AA-AA-AA-AA,"}));
    // The file's PC-2 meets an entry of that name with another MAC, and the listed one wins: three
    // in the file less one makes two. New entries are appended in the file's order.
    const CliRun imported = target.run({"import", file});
    QCOMPARE(imported.exitCode, 0);
    QCOMPARE(imported.out, QString("已导入 2 台电脑。\n"));
    QCOMPARE(storedList(target), (QStringList{"PC-2,AA-AA-AA-AA-AA-AA,", "PC-1,00-01-06-98-91-2A,",
                                              "PC-3,00-01-06-98-91-2C,"}));
}

void TestCli::importCountsUnreadable()
{
    const CliHome home(kThree);
    const QString file = home.path() + "/computers.xml";
    QFile xml(file);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    // The entries are, in order, a readable MAC that needs normalising, a MAC of seven fields, and
    // a readable MAC with an SN that is not accepted. All three are imported, but only the last
    // two count as needing an edit.
    xml.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<computers>
<computer name="冒号" mac="00:0a:0b:0c:0d:0e" sn=""/>
<computer name="七段" mac="00-0A-0B-0C-0D-0E-0F" sn=""/>
<computer name="长序列号" mac="000a.0b0c.0d0f" sn="a long serial"/>
</computers>
)");
    xml.close();

    const CliRun run = home.run({"import", file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out,
             QString("已导入 3 台电脑。\n"
                     "其中 2 台的网卡地址或开机盒序列号无法识别，请用 orbeck-cli edit 修改。\n"));
    // Every readable MAC in the list's own form; what cannot be read is kept as it was.
    QCOMPARE(storedList(home).mid(3),
             (QStringList{"冒号,00-0A-0B-0C-0D-0E,", "七段,00-0A-0B-0C-0D-0E-0F,",
                          "长序列号,00-0A-0B-0C-0D-0F,a long serial"}));

    // A second home is needed because the first now lists these names and would skip them. The
    // file itself stays in the first home, which lives until the test ends.
    const CliHome again(kThree);
    const QJsonArray rows = jsonOf(again.run({"import", "--json", file}));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].toObject().value("readable"), QJsonValue(true));
    QCOMPARE(rows[1].toObject().value("readable"), QJsonValue(false));
    QCOMPARE(rows[2].toObject().value("readable"), QJsonValue(false));
}

void TestCli::remoteRoad_data()
{
    // Each row pairs what the server does with the outcome in both output forms: "out" for the
    // plain one, "result" for JSON, and "err" for both. Exit code 1 means that the request was
    // made but brought no success; 2 is for usage errors.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("result");
    using B = RawHttpServer::Behaviour;
    QTest::newRow("success") << RawHttpServer::reply("200 OK", "SUCCESS") << B::Answer << 0
                             << "PC-2：开机指令发送成功!\n"
                             << ""
                             << "success";
    QTest::newRow("error") << RawHttpServer::reply("200 OK", "ERROR") << B::Answer << 1 << ""
                           << "PC-2：开机指令发送失败!\n"
                           << "error";
    // HTTP status 200 is not enough: a body that is neither of the two known words counts as a
    // failure with a result of its own.
    QTest::newRow("neither word") << RawHttpServer::reply("200 OK", "BUSY") << B::Answer << 1 << ""
                                  << "PC-2：服务返回未知结果\n"
                                  << "unknown-reply";
    // %1: the service's address.
    QTest::newRow("no answer")
        << QByteArray() << B::CloseWithoutAnswer << 1 << ""
        << "PC-2：服务无应答\n开机服务 http://%1 没有应答：网络错误（Empty reply from server）\n"
        << "no-answer";
    // The message tells the HTTP status, yet the result is the same "no-answer" as for a
    // connection closed without a reply.
    QTest::newRow("HTTP 503")
        << RawHttpServer::reply("503 Service Unavailable", "") << B::Answer << 1 << ""
        << "PC-2：服务无应答\n开机服务 http://%1 没有应答：服务返回 HTTP 状态 503\n"
        << "no-answer";
}

// The same request as the window's, to the service named by "ServiceHost".
void TestCli::remoteRoad()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, result);
    for (const bool json : {false, true}) {
        // A new server for each output form, so that the single request counted below belongs to
        // this one call.
        RawHttpServer server(answer, behaviour);
        QVERIFY(server.port());
        const CliHome home(kThree + "[Settings]\nServiceHost=" + server.hostAndPort() + "\n");
        const CliRun run = json ? home.run({"wake", "--json", "PC-2"}) : home.run({"wake", "PC-2"});
        QCOMPARE(run.exitCode, exitCode);
        // The address is filled in only where the text has a %1, since QString::arg() warns when
        // it finds no marker. Standard error is the same with and without --json.
        QCOMPARE(run.err, err.contains("%1") ? err.arg(server.hostAndPort()) : err);
        if (json) {
            const QJsonArray rows = jsonOf(run);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].toObject().value("road"), QJsonValue("remote"));
            QCOMPARE(rows[0].toObject().value("result"), QJsonValue(result));
        } else {
            QCOMPARE(run.out, out);
        }
        // Exactly one request, whatever the answer was: a failure is not retried.
        QCOMPARE(server.requests().size(), 1);
        const QByteArray request = server.requests().constFirst();
        QVERIFY(request.startsWith("POST /pc/do_zelWakeup HTTP/1.0\r\n"));
        // The empty line ends the headers and the form follows as the last bytes of the request.
        // The hyphens of the MAC go out unchanged, as form encoding leaves them alone.
        QVERIFY(request.endsWith("\r\n\r\nsn=SN0002&mac=00-01-06-98-91-2B"));
    }
}

// A target that is both a stored name and a MAC is the stored computer, whichever program part
// answers the call.
void TestCli::storedNameBeforeMac()
{
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS"));
    QVERIFY(server.port());
    // The name reads as a MAC, but the entry holds a different MAC and an SN. Taken as a MAC the
    // target would be woken by local packets; taken as a name it reaches the server with the
    // stored values, which the last check looks for.
    const CliHome home(storeText({"00:11:22:33:44:55,00-01-06-98-91-2B,SN0002"},
                                 "[Settings]\nServiceHost=" + server.hostAndPort() + "\n"));
    const CliRun run = home.run({"wake", "00:11:22:33:44:55"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QString("00:11:22:33:44:55：开机指令发送成功!\n"));
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().constFirst().endsWith("sn=SN0002&mac=00-01-06-98-91-2B"));
}

// Without a service, or with one the setting can't name, nothing goes out: a usage error. %1
// stands for a server's address that must see no request.
void TestCli::remoteRoadWithoutService_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("err");
    QTest::newRow("not set")
        << ""
        << "PC-2：尚未设置开机服务。\n\n请在主窗口中单击右键，选择“设置...”，"
           "填写开机服务地址；或运行：\norbeck-cli config set ServiceHost 地址\n";
    QTest::newRow("a path") << "[Settings]\nServiceHost=%1/pc\n"
                            << "PC-2：开机服务地址只能写主机名和端口，不能带路径：%1/pc\n";
}

void TestCli::remoteRoadWithoutService()
{
    QFETCH(QString, settings);
    QFETCH(QString, err);
    // A working server, so that a request sent in spite of the setting would be recorded and not
    // just fail to connect.
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS"));
    QVERIFY(server.port());
    const QString address = QString::fromLatin1(server.hostAndPort());
    const CliHome home(kThree +
                       (settings.contains("%1") ? settings.arg(address) : settings).toUtf8());
    const CliRun run = home.run({"wake", "PC-2"});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, err.contains("%1") ? err.arg(address) : err);
    QCOMPARE(run.out, QString());
    QVERIFY(server.requests().isEmpty());
}

// "config" reads and sets the settings by the dialog's own checks.
void TestCli::config_data()
{
    // The last three columns are the settings the store must give afterwards. Refused rows repeat
    // the starting values there, to show that nothing was written.
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("service"); // stored afterwards
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("ipv6");
    // Service and port both differ from their defaults, so a command that reset a setting it was
    // not asked about would be noticed.
    const QByteArray set = "[Settings]\nServiceHost=relay.lan:8080\nWakePort=7\n";
    const QByteArray ipv6On = set + "WakeIPv6=1\n";
    QTest::newRow("get both, nothing set")
        << QByteArray() << QStringList{"config"} << 0 << "ServiceHost=\nWakePort=9\nWakeIPv6=0\n"
        << ""
        << "" << 9 << false;
    QTest::newRow("get one") << set << QStringList{"config", "get", "ServiceHost"} << 0
                             << "ServiceHost=relay.lan:8080\n"
                             << ""
                             << "relay.lan:8080" << 7 << false;
    // Keys are matched without regard to case but printed in their own spelling.
    QTest::newRow("key in any case")
        << set << QStringList{"config", "get", "wakeport"} << 0 << "WakePort=7\n"
        << ""
        << "relay.lan:8080" << 7 << false;
    QTest::newRow("set https") << set
                               << QStringList{"config", "set", "ServiceHost", "https://relay.lan"}
                               << 0 << "ServiceHost=https://relay.lan\n"
                               << ""
                               << "https://relay.lan" << 7 << false;
    // An empty value is valid for ServiceHost and removes the service, while WakeIPv6 further down
    // refuses one.
    QTest::newRow("clear the service")
        << set << QStringList{"config", "set", "ServiceHost", ""} << 0 << "ServiceHost=\n"
        << ""
        << "" << 7 << false;
    QTest::newRow("set the port") << set << QStringList{"config", "set", "WakePort", "4009"} << 0
                                  << "WakePort=4009\n"
                                  << ""
                                  << "relay.lan:8080" << 4009 << false;
    QTest::newRow("path refused")
        << set << QStringList{"config", "set", "ServiceHost", "http://relay.lan/x"} << 2 << ""
        << "开机服务地址只能写主机名和端口，不能带路径：http://relay.lan/x\n"
        << "relay.lan:8080" << 7 << false;
    QTest::newRow("scheme refused")
        << set << QStringList{"config", "set", "ServiceHost", "ftp://relay.lan"} << 2 << ""
        << "开机服务地址只能以 http:// 或 https:// 开头：ftp://relay.lan\n"
        << "relay.lan:8080" << 7 << false;
    QTest::newRow("port refused") << set << QStringList{"config", "set", "WakePort", "0"} << 2 << ""
                                  << "唤醒端口必须是 1 到 65535 之间的整数：0\n"
                                  << "relay.lan:8080" << 7 << false;
    QTest::newRow("get IPv6 on") << ipv6On << QStringList{"config", "get", "WakeIPv6"} << 0
                                 << "WakeIPv6=1\n"
                                 << ""
                                 << "relay.lan:8080" << 7 << true;
    // Reading takes "true" as well as "1", and the output shows the digit whichever of them is
    // stored.
    QTest::newRow("IPv6 written as true reads as 1")
        << set + "WakeIPv6=true\n"
        << QStringList{"config", "get", "wakeipv6"} << 0 << "WakeIPv6=1\n"
        << ""
        << "relay.lan:8080" << 7 << true;
    // Stored text that is neither on nor off quietly reads as 0, although "config set" refuses the
    // same word in the "IPv6 refused" row.
    QTest::newRow("unreadable IPv6 reads as 0")
        << set + "WakeIPv6=yes\n"
        << QStringList{"config", "get", "WakeIPv6"} << 0 << "WakeIPv6=0\n"
        << ""
        << "relay.lan:8080" << 7 << false;
    QTest::newRow("list with IPv6 on") << ipv6On << QStringList{"config"} << 0
                                       << "ServiceHost=relay.lan:8080\nWakePort=7\nWakeIPv6=1\n"
                                       << ""
                                       << "relay.lan:8080" << 7 << true;
    QTest::newRow("set IPv6 on") << set << QStringList{"config", "set", "WakeIPv6", "1"} << 0
                                 << "WakeIPv6=1\n"
                                 << ""
                                 << "relay.lan:8080" << 7 << true;
    QTest::newRow("set IPv6 with true")
        << set << QStringList{"config", "set", "WakeIPv6", "TRUE"} << 0 << "WakeIPv6=1\n"
        << ""
        << "relay.lan:8080" << 7 << true;
    QTest::newRow("set IPv6 off") << ipv6On << QStringList{"config", "set", "WakeIPv6", "0"} << 0
                                  << "WakeIPv6=0\n"
                                  << ""
                                  << "relay.lan:8080" << 7 << false;
    // Blanks around the value are ignored, and the digit is printed in place of the word that was
    // given.
    QTest::newRow("set IPv6 with false")
        << ipv6On << QStringList{"config", "set", "WakeIPv6", " false "} << 0 << "WakeIPv6=0\n"
        << ""
        << "relay.lan:8080" << 7 << false;
    // Starts with IPv6 on, so that a refused value wrongly stored or read as 0 would show in the
    // last column.
    QTest::newRow("IPv6 refused") << ipv6On << QStringList{"config", "set", "WakeIPv6", "yes"} << 2
                                  << ""
                                  << "WakeIPv6 必须是 1（开）或 0（关）：yes\n"
                                  << "relay.lan:8080" << 7 << true;
    QTest::newRow("IPv6 refused, empty")
        << set << QStringList{"config", "set", "WakeIPv6", ""} << 2 << ""
        << "WakeIPv6 必须是 1（开）或 0（关）：\n"
        << "relay.lan:8080" << 7 << false;
    // The value is the text "1" and not a JSON number; a single setting still comes as an array of
    // one object.
    QTest::newRow("get IPv6, --json")
        << ipv6On << QStringList{"config", "get", "WakeIPv6", "--json"} << 0
        << "[\n    {\n        \"key\": \"WakeIPv6\",\n        \"value\": \"1\"\n    }\n]\n"
        << ""
        << "relay.lan:8080" << 7 << true;
    // The option is also accepted before the word "set", not just at the end of the line.
    QTest::newRow("set IPv6, --json")
        << set << QStringList{"config", "--json", "set", "WakeIPv6", "1"} << 0
        << "[\n    {\n        \"key\": \"WakeIPv6\",\n        \"value\": \"1\"\n    }\n]\n"
        << ""
        << "relay.lan:8080" << 7 << true;
    // With --json an error remains plain text on standard error, and standard output stays empty
    // instead of holding an empty array.
    QTest::newRow("IPv6 refused, --json")
        << set << QStringList{"config", "set", "WakeIPv6", "2", "--json"} << 2 << ""
        << "WakeIPv6 必须是 1（开）或 0（关）：2\n"
        << "relay.lan:8080" << 7 << false;
    QTest::newRow("unknown key")
        << set << QStringList{"config", "get", "InfoUrl"} << 2 << ""
        << "未知的设置项：InfoUrl（可用：ServiceHost、WakePort、WakeIPv6）\n"
        << "relay.lan:8080" << 7 << false;
    // A missing value is a usage error; it is not taken for the empty value that clears
    // ServiceHost.
    QTest::newRow("set without a value")
        << set << QStringList{"config", "set", "WakePort"} << 2 << ""
        << "用法：orbeck-cli config get KEY 或 orbeck-cli config set KEY VALUE\n"
        << "relay.lan:8080" << 7 << false;
}

void TestCli::config()
{
    QFETCH(QByteArray, store);
    QFETCH(QStringList, arguments);
    const CliHome home(store);
    const CliRun run = home.run(arguments);
    // QTEST compares with the named column of the current row, which is why these columns are not
    // fetched above.
    QTEST(run.exitCode, "exitCode");
    QTEST(run.out, "out");
    QTEST(run.err, "err");
    // Opened after the program has ended, so the checks below read the saved state and not just
    // what was printed.
    const ProfileStore stored(home.storePath());
    QTEST(serviceHost(stored), "service");
    QTEST(wakePort(stored), "port");
    QTEST(wakeIPv6(stored), "ipv6");
}

// The README's settings table gives the defaults a fresh store has, and its "config" lines run
// as written.
void TestCli::readmeSettingsAndConfig()
{
    QFile readme(ORBECK_README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    QMap<QString, QString> defaults;
    // Captures the first two cells of a table line: a name in backquotes and its default.
    // Multiline mode lets "^" match at each line; without it only the very start of the text could
    // match. Other tables of this shape are collected too, which does no harm as three names are
    // looked up.
    static const QRegularExpression row("^\\| `(\\w+)` \\| ([^|]+) \\|",
                                        QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        defaults.insert(match.captured(1), match.captured(2).trimmed());
    }
    QCOMPARE(defaults.value("ServiceHost"), "empty: no service");
    // The backquotes belong to the cell's text, unlike those around the name, which the pattern
    // leaves out.
    QCOMPARE(defaults.value("WakePort"), "`9`");
    QCOMPARE(defaults.value("WakeIPv6"), "`0`");
    const CliHome home;
    const CliRun fresh = home.run({"config"});
    QCOMPARE(fresh.exitCode, 0);
    QCOMPARE(fresh.out, QString("ServiceHost=\nWakePort=9\nWakeIPv6=0\n"));

    // Takes everything from "config" up to a "#" or the end of the line, so a shell comment after
    // the command is dropped.
    static const QRegularExpression command("^orbeck-cli (config[^#\\n]*)",
                                            QRegularExpression::MultilineOption);
    QStringList lines;
    for (auto it = command.globalMatch(text); it.hasNext();)
        lines << it.next().captured(1).trimmed();
    // Guards the loop below, which would pass without checking anything if the pattern stopped
    // matching. Adding or removing such a line in the README means changing this number, and
    // perhaps the final listing.
    QCOMPARE(lines.size(), 4);
    for (const QString& line : std::as_const(lines)) {
        // The line is split at blanks without a shell, so the README's commands must consist of
        // plain words without quotes.
        const CliRun run = home.run(line.split(' ', Qt::SkipEmptyParts));
        QVERIFY2(run.exitCode == 0, qPrintable(line + ": " + run.err));
    }
    // The lines ran in order on one home, so this listing is the sum of their changes.
    QCOMPARE(home.run({"config"}).out,
             QString("ServiceHost=https://relay.example.org:8443\nWakePort=7\nWakeIPv6=1\n"));
}

void TestCli::localRoadInNamespaces_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QList<QByteArray>>("sources");      // one datagram each, in order, per target
    QTest::addColumn<QList<QByteArray>>("hexAddresses"); // the targets' MACs, in order
    // A wake without --from sends from each address of the sender's namespace; the --from rows
    // narrow that to one.
    const QList<QByteArray> both = NetnsPair::senderAddresses();
    const QByteArray limited = "255.255.255.255";
    const QList<QByteArray> one = {"001122334455"};
    // The cases are kept in a list of their own because each is added twice below, once for each
    // output form.
    struct Case
    {
        const char* name;
        QStringList arguments;
        int port;
        QByteArray destination;
        QList<QByteArray> sources;
        QList<QByteArray> hexAddresses;
    };
    // The store's "WakePort" is 4009; --port overrides it for one call.
    const QList<Case> cases = {
        {"a MAC, as the window sends",
         {"wake", "01:23:45:67:89:af"},
         4009,
         limited,
         both,
         {"0123456789AF"}},
        {"two MACs",
         {"wake", "01:23:45:67:89:af", "0011.2233.4455"},
         4009,
         limited,
         both,
         {"0123456789AF", "001122334455"}},
        {"a stored name without SN", {"wake", "PC-1"}, 4009, limited, both, {"00010698912A"}},
        {"--port", {"wake", "--port", "7", "0011.2233.4455"}, 7, limited, both, one},
        {"--to a directed broadcast",
         {"wake", "--to", "192.0.2.255", "001122334455"},
         4009,
         "192.0.2.255",
         both,
         one},
        {"--from an address",
         {"wake", "--from", "198.51.100.1", "001122334455"},
         4009,
         limited,
         {"198.51.100.1"},
         one},
        {"--from an interface",
         {"wake", "--from", "wsa0", "001122334455"},
         4009,
         limited,
         {"192.0.2.1"},
         one},
        {"--repeat",
         {"wake", "--repeat", "3", "--from", "wsa0", "001122334455"},
         4009,
         limited,
         {"192.0.2.1", "192.0.2.1", "192.0.2.1"},
         one},
    };
    // Without --json a plain wake by MAC takes the launcher's own quick road, which must send
    // exactly what the full program sends.
    for (const bool json : {true, false}) {
        for (const Case& c : cases) {
            QTest::addRow("%s%s", c.name, json ? ", --json" : "")
                << c.arguments << json << c.port << c.destination << c.sources << c.hexAddresses;
        }
    }
}

// Packets checked on arrival in the other namespace of the fixture.
void TestCli::localRoadInNamespaces()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, json);
    QFETCH(int, port);
    QFETCH(QByteArray, destination);
    QFETCH(QList<QByteArray>, sources);
    QFETCH(QList<QByteArray>, hexAddresses);
    ORBECK_NETNS_PAIR(netns);
    // Opened before the program starts, because a UDP datagram that arrives while no socket is
    // bound to its port is lost.
    const std::unique_ptr<UdpReceiver> receiver =
        UdpReceiver::openIn(netns.receiver(), static_cast<quint16>(port));
    QVERIFY(receiver);
    const CliHome home(storeText({"PC-1,00-01-06-98-91-2A,"}, "[Settings]\nWakePort=4009\n"));

    const CliRun run =
        home.run(arguments + (json ? QStringList{"--json"} : QStringList()), netns.sender());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // Expects one datagram per source for each target: two MACs sent from two addresses make four,
    // and --repeat 3 from one address makes three. The order counts too, target by target.
    for (qsizetype i = 0; i < hexAddresses.size(); ++i) {
        const QJsonObject row = json ? jsonOf(run)[i].toObject() : QJsonObject();
        if (json) {
            QCOMPARE(row.value("road"), QJsonValue("local"));
            QCOMPARE(row.value("result"), QJsonValue("sent"));
        }
        for (const QByteArray& source : sources) {
            const std::optional<Datagram> datagram = receiver->receive(5000);
            QVERIFY2(datagram, source.constData());
            QCOMPARE(datagram->data, expectedMagicPacket(hexAddresses[i]));
            QCOMPARE(datagram->source, source);
            QCOMPARE(datagram->destination, destination);
            if (json)
                QVERIFY(row.value("sources").toArray().contains(QString::fromLatin1(source)));
        }
    }
    // The same words as the full program, with each source once.
    if (!json) {
        QStringList distinct;
        for (const QByteArray& source : sources) {
            if (!distinct.contains(QString::fromLatin1(source)))
                distinct.append(QString::fromLatin1(source));
        }
        // The targets are taken as the last arguments, one for each expected MAC: with two MACs,
        // the last two of three. A new row must therefore put its options before its targets.
        const QStringList targets = arguments.mid(arguments.size() - hexAddresses.size());
        QString expected;
        for (const QString& target : targets)
            expected +=
                loadString(StringId::CLI_PACKETS_SENT).arg(target, distinct.join("、")) + '\n';
        QCOMPARE(run.out, expected);
        QCOMPARE(run.err, QString());
    }
    // After the expected datagrams nothing more may arrive, which catches an extra send that the
    // loops above would not see.
    QVERIFY(!receiver->receive(300));
}

void TestCli::localRoadWithoutAddress_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("quick road") << QStringList{"wake", "01:23:45:67:89:af"};
    // Port 9 is what a store without WakePort uses anyway, so the option changes nothing about the
    // packet. It only takes the call off the plain form that the quick road handles.
    QTest::newRow("full program") << QStringList{"wake", "--port", "9", "01:23:45:67:89:af"};
}

// A namespace with loopback alone: nothing to send from, and both programs say so alike.
void TestCli::localRoadWithoutAddress()
{
    QFETCH(QStringList, arguments);
    // The process id in the name keeps two test runs at the same time from claiming the same
    // namespace.
    const NetnsGroup group(QString("clinone%1").arg(::getpid()), {"lone"});
    QVERIFY2(group.error().isEmpty(), qPrintable(group.error()));
    const CliHome home(storeText({"PC-1,00-01-06-98-91-2A,"}));
    const CliRun run = home.run(arguments, group.name("lone"));
    // The command line is correct but nothing could be sent, so the code is 1 and not the 2 of a
    // usage error.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, loadString(StringId::CLI_NO_SOURCE).arg("01:23:45:67:89:af") + '\n');
}

// Every change of two programs editing at once is kept.
void TestCli::twoProcessesSaveAtOnce()
{
    const CliHome home(storeText({"PC-0,00-00-00-00-00-00,"}));
    QStringList expected{"PC-0,00-00-00-00-00-00,"};
    // Each round starts two programs before waiting for either, so that their reading, changing
    // and saving of the store can overlap. An update overwritten by the other program shows up as
    // a missing name at the end.
    for (int i = 0; i < 8; ++i) {
        // The number is padded to two decimal digits with zeros: round 0 gives a MAC ending in 01,
        // round 7 one ending in 08.
        const QString mac = QString("00-00-00-00-00-%1").arg(i + 1, 2, 10, QChar('0'));
        std::unique_ptr<QProcess> first(home.start({"add", QString("A-%1").arg(i), mac}));
        std::unique_ptr<QProcess> second(home.start({"add", QString("B-%1").arg(i), mac}));
        QVERIFY(first->waitForFinished(30'000) && second->waitForFinished(30'000));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(second->exitCode(), 0);
        expected << QString("A-%1,%2,").arg(i).arg(mac) << QString("B-%1,%2,").arg(i).arg(mac);
    }
    QStringList stored = storedList(home);
    // Either program of a round may save first, so the order is not fixed and only the set of
    // entries is compared.
    stored.sort();
    expected.sort();
    QCOMPARE(stored, expected);
}

void TestCli::scanAndStatusInNamespaces()
{
    ORBECK_NETNS_PAIR(netns);
    // The interface's address is known only at run time, so both the store and the expected rows
    // are built from it.
    const std::optional<MacAddress> mac = NetnsPair::hardwareAddress(netns.receiver(), "wrb0");
    QVERIFY(mac);
    // Listed with colons in lower case, as `ip link` prints it.
    const QString colons = formatMacAddress(*mac).replace('-', ':').toLower();
    // The first entry has no SN, and its colon form must still be matched with the hyphen form
    // that the scan reports. The second has an SN and so belongs to the remote road.
    const CliHome home(storeText({"书房," + colons + ",", "盒子,00-11-22-33-44-55,AB12CD"}));

    const CliRun scan = home.run({"scan", "--json"}, netns.sender());
    QVERIFY2(scan.exitCode == 0, qPrintable(scan.err));
    // A scan may report other hosts as well, so the receiver's row is looked up by its address. If
    // it is missing, the object stays empty and the next comparison fails.
    QJsonObject found;
    for (const QJsonValue& row : jsonOf(scan)) {
        if (row.toObject().value("ip") == QJsonValue("192.0.2.2"))
            found = row.toObject();
    }
    QCOMPARE(found.value("mac"), QJsonValue(formatMacAddress(*mac)));
    QCOMPARE(found.value("listed"), QJsonValue(true));
    QCOMPARE(found.value("name"), QJsonValue("书房"));

    const CliRun status = home.run({"status", "--json"}, netns.sender());
    QVERIFY2(status.exitCode == 0, qPrintable(status.err));
    const QJsonArray rows = jsonOf(status);
    QCOMPARE(rows.size(), 2);
    // The rows follow the stored order. The entry without an SN is checked on the local network
    // and found; the one with an SN is remote, and its state is reported as unknown.
    QCOMPARE(rows[0].toObject().value("status"), QJsonValue("online"));
    QCOMPARE(rows[1].toObject().value("status"), QJsonValue("unknown"));
    QCOMPARE(rows[0].toObject().value("road"), QJsonValue("local"));
    QCOMPARE(rows[1].toObject().value("road"), QJsonValue("remote"));
    // A name limits the report to that entry; the plain form is the name and its state, two blanks
    // apart.
    const CliRun one = home.run({"status", "书房"}, netns.sender());
    QCOMPARE(one.out, QString("书房  在线\n"));
}

void TestCli::wakeAndWait_data()
{
    QTest::addColumn<bool>("wakes");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("comes up after 2 s") << true << "--wait=20" << 0;
    // The short limit keeps the failing row quick. Its 5 seconds also appear in the time-out text
    // that wakeAndWait() expects, so the two must change together.
    QTest::newRow("ignores the packet") << false << "--wait=5" << 1;
}

// A computer of the fixture keeps its address down until its magic packet comes, then brings it
// up after a delay.
void TestCli::wakeAndWait()
{
    QFETCH(bool, wakes);
    QFETCH(QString, wait);
    QFETCH(int, exitCode);
    ORBECK_NETNS_PAIR(netns);
    const SleepingHost host(netns, std::chrono::seconds(2), wakes);
    QVERIFY2(host.error().isEmpty(), qPrintable(host.error()));
    const CliHome home(storeText({"书房," + formatMacAddress(host.mac()) + ","}));

    // Piped: the sent line comes at once, before the wait ends, and the outcome after it.
    const QString sent = "书房：已发送网络唤醒包";
    // Filled in by the run below. It starts as false, so a sent line that is never seen during the
    // wait fails the check.
    bool sentWhileWaiting = false;
    const CliRun run =
        home.runMerged({"wake", wait, "书房"}, netns.sender(), sent, sentWhileWaiting);
    QCOMPARE(run.exitCode, exitCode);
    // Checked in both rows: in the failing one it shows that the packet did arrive, so the
    // time-out comes from the computer staying down.
    QVERIFY(host.magicPackets() > 0);
    QVERIFY2(sentWhileWaiting, qPrintable(run.out));
    // Nothing of the terminal's live line reaches a pipe.
    QVERIFY2(!run.out.contains("正在等待") && !run.out.contains('\r'), qPrintable(run.out));
    const qsizetype sentAt = run.out.indexOf(sent);
    // Exactly 0 and not merely found: the sent line must be the first thing printed, with no
    // warning or progress text before it.
    QVERIFY2(sentAt == 0, qPrintable(run.out));
    if (wakes) {
        // About the delay: the watch polls, so it sees the computer a little after it came up.
        const QRegularExpression awake("书房：已开机（用时 (\\d+) 秒）");
        const QRegularExpressionMatch match = awake.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));
        QVERIFY(match.capturedStart() > sentAt);
        const int seconds = match.captured(1).toInt();
        // The lower bound is the computer's own delay of two seconds; the four above it leave room
        // for the polling and a busy machine.
        QVERIFY2(seconds >= 2 && seconds <= 6, qPrintable(run.out));
    } else {
        // A missing text gives -1, which is not greater than sentAt, so one comparison covers both
        // its presence and its place after the sent line.
        QVERIFY2(run.out.indexOf("书房：等待超时：5 秒内未开机") > sentAt, qPrintable(run.out));
    }
}

// On a terminal the wait shows one live line with the seconds, which the outcome replaces; with
// --json the terminal gets the JSON alone.
void TestCli::wakeAndWaitOnTerminal()
{
    ORBECK_NETNS_PAIR(netns);
    // The computer never comes up, so the wait runs its full three seconds and the live line is
    // redrawn until the time-out.
    const SleepingHost host(netns, std::chrono::seconds(2), false);
    QVERIFY2(host.error().isEmpty(), qPrintable(host.error()));
    const CliHome home(storeText({"书房," + formatMacAddress(host.mac()) + ","}));

    const CliRun run = home.runOnTerminal({"wake", "--wait=3", "书房"}, netns.sender());
    QCOMPARE(run.exitCode, 1);
    const QString& text = run.out;
    const qsizetype sentAt = text.indexOf("书房：已发送网络唤醒包");
    // The carriage return goes back to the start of the line and the escape sequence erases to its
    // end, so each new count replaces the one before.
    const qsizetype first = text.indexOf("\r\x1b[K书房：正在等待开机…（0 秒）");
    const qsizetype later = text.indexOf("\r\x1b[K书房：正在等待开机…（2 秒）");
    // The last erase must come after the final count and before the outcome; otherwise the outcome
    // would be written over the remains of the live line.
    const qsizetype cleared = text.lastIndexOf("\r\x1b[K");
    const qsizetype outcome = text.indexOf("书房：等待超时：3 秒内未开机");
    // The chain starts at zero or more and rises strictly, so a text that is missing, at -1, fails
    // it as surely as one out of order. The failure message is percent-encoded to make the control
    // characters visible.
    QVERIFY2(sentAt >= 0 && sentAt < first && first < later && later < cleared && cleared < outcome,
             qPrintable(text.toUtf8().toPercentEncoding(" ")));
    // One line: the seconds overwrite each other, nothing scrolls until the outcome.
    QVERIFY(!text.mid(first, outcome - first).contains('\n'));

    // The same sleeping computer is used again, with a limit of one second. Being on a terminal
    // must not bring the live line or its escape sequences into JSON output.
    const CliRun json = home.runOnTerminal({"wake", "--json", "--wait=1", "书房"}, netns.sender());
    QCOMPARE(json.exitCode, 1);
    QVERIFY2(!json.out.contains("正在等待") && !json.out.contains("\x1b"), qPrintable(json.out));
    QVERIFY2(json.out.contains("\"online\": false"), qPrintable(json.out));
}

// Supplies a main() that needs no display. The generated moc file is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
