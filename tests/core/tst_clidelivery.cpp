/*
 * Checks what orbeck-cli does with a computer's destination, port and password, by running the
 * program and reading its exit code, its output and the text of its store. Each test builds its
 * own CliHome; within a test the commands run on the same store, so later checks rest on earlier
 * edits. JSON answers go through jsonOf and rowNamed. Other checks search the store's raw text,
 * since JSON shows the password only as asterisks.
 */
#include "clirunner.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <sys/stat.h>

// orbeck-cli's side of the delivery options: add and edit store them, list --json shows them
// with the password masked, and the commands that rename, remove, import and export a computer
// keep them with it.

namespace {

// The comma that ends each value leaves the third field empty; the export writes it as sn="". With
// two entries here, the next computer added becomes Computer3.
const QByteArray kTwo = "[ComputerList]\nComputerCount=2\n"
                        "Computer1=PC,00-11-22-33-44-55,\n"
                        "Computer2=NAS,00-11-22-33-44-66,\n";
const QString kSecret = QStringLiteral("A1-B2-C3-D4-E5-F6");

// Output that is no JSON array gives an empty array, so a failed run shows up as missing values in
// the comparisons that follow.
QJsonArray jsonOf(const CliRun& run)
{
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

// Takes the first row with that name. Without one the object is empty, and its values read as an
// empty string or 0.
QJsonObject rowNamed(const QJsonArray& rows, const QString& name)
{
    for (const QJsonValue& row : rows) {
        if (row.toObject().value("name").toString() == name)
            return row.toObject();
    }
    return {};
}

// Only the nine permission bits are kept, without the file type. A failed stat gives 0, which can
// never equal the 0600 the tests ask for.
mode_t modeOf(const QString& path)
{
    struct stat info
    {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

} // namespace

class TestCliDelivery : public QObject
{
    Q_OBJECT
private slots:
    void addStoresThemAndListMasksThePassword();
    void editSetsAndClears();
    void refusedValuesChangeNothing_data();
    void refusedValuesChangeNothing();
    void renameCarriesThem();
    void removeDropsThem();
    void importAndExportCarryThem();
    void readmeLinesRunAsWritten();
};

void TestCliDelivery::addStoresThemAndListMasksThePassword()
{
    const CliHome home(kTwo);
    const CliRun add = home.run({"add", "Far", "00:11:22:33:44:77", "--to", "10.2.0.255", "--port",
                                 "7", "--password", kSecret, "--json"});
    QVERIFY2(add.exitCode == 0, qPrintable(add.err));
    const QJsonObject added = jsonOf(add).at(0).toObject();
    QCOMPARE(added.value("to").toString(), QString("10.2.0.255"));
    QCOMPARE(added.value("port").toInt(), 7);
    QCOMPARE(added.value("password").toString(), QString(kSecret.size(), u'*'));

    // The list's own values keep their form; the options live beside them.
    const QByteArray store = home.storeText();
    QVERIFY(store.contains("Computer3=Far,00-11-22-33-44-77,\n"));
    // The line is name=destination,port,password, and the password stands in it unmasked, hence
    // the file mode checked next.
    QVERIFY(store.contains("[ComputerOptions]\nFar=10.2.0.255,7," + kSecret.toUtf8() + "\n"));
    QCOMPARE(modeOf(home.storePath()), mode_t(0600));

    const CliRun list = home.run({"list", "--json"});
    QCOMPARE(list.exitCode, 0);
    const QJsonObject far = rowNamed(jsonOf(list), "Far");
    QCOMPARE(far.value("password").toString(), QString(kSecret.size(), u'*'));
    QCOMPARE(far.value("port").toInt(), 7);
    // A computer without options has none of the three.
    QVERIFY(!rowNamed(jsonOf(list), "PC").contains("to"));
    QVERIFY(!rowNamed(jsonOf(list), "PC").contains("password"));
    // The secret shows nowhere.
    for (const CliRun& run : {add, list, home.run({"list"})}) {
        QVERIFY(!run.out.contains(kSecret, Qt::CaseInsensitive));
        QVERIFY(!run.err.contains(kSecret, Qt::CaseInsensitive));
    }
}

void TestCliDelivery::editSetsAndClears()
{
    const CliHome home(kTwo);
    QCOMPARE(home.run({"edit", "PC", "--to", "nas.lan", "--password", "1.2.3.4"}).exitCode, 0);
    // The newline in front ties the match to the start of a line. The port was not given, so its
    // field stays empty between the commas.
    QVERIFY(home.storeText().contains("\nPC=nas.lan,,1.2.3.4\n"));
    // Only what is given changes.
    QCOMPARE(home.run({"edit", "PC", "--port", "40009"}).exitCode, 0);
    QVERIFY(home.storeText().contains("\nPC=nas.lan,40009,1.2.3.4\n"));
    // From standard input, so that it shows on no command line.
    const CliRun fromInput = home.runWithInput({"edit", "PC", "--password", "-"}, "9.8.7.6\n");
    QVERIFY2(fromInput.exitCode == 0, qPrintable(fromInput.err));
    QVERIFY(home.storeText().contains("\nPC=nas.lan,40009,9.8.7.6\n"));
    // An IPv6 address, its scope's percent sign kept as typed, and read back as stored.
    QCOMPARE(home.run({"edit", "PC", "--to", "fe80::9%lo"}).exitCode, 0);
    // lo has to exist on the machine running the test, because edit refuses an interface it cannot
    // find.
    QVERIFY(home.storeText().contains("\nPC=fe80::9%lo,40009,9.8.7.6\n"));
    QCOMPARE(rowNamed(jsonOf(home.run({"list", "--json"})), "PC").value("to").toString(),
             QString("fe80::9%lo"));
    // An empty value clears its option; none left, no value left.
    QCOMPARE(home.run({"edit", "PC", "--to", "", "--port", "", "--password", ""}).exitCode, 0);
    QVERIFY(!home.storeText().contains("ComputerOptions"));
    QVERIFY(!home.storeText().contains("PC="));
}

// Qt Test runs the test once for each row. The add rows use a name not in the list, the others PC,
// so the value itself is the reason for the refusal.
void TestCliDelivery::refusedValuesChangeNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("add: destination with a space")
        << QStringList{"add", "X", "00:11:22:33:44:99", "--to", "my nas"} << "目标地址无效";
    QTest::newRow("add: port 0") << QStringList{"add", "X", "00:11:22:33:44:99", "--port", "0"}
                                 << "端口无效";
    QTest::newRow("edit: port in words")
        << QStringList{"edit", "PC", "--port", "nine"} << "端口无效";
    QTest::newRow("edit: five-byte password")
        << QStringList{"edit", "PC", "--password", "01-02-03-04-05"} << "SecureOn 密码无效";
    // A comma separates the fields of the stored line, so one inside a password would shift what
    // is read back.
    QTest::newRow("edit: password with a comma")
        << QStringList{"edit", "PC", "--password", "1,2.3.4"} << "SecureOn 密码无效";
    QTest::newRow("wake: --to that is no address")
        << QStringList{"wake", "--to", "-x", "PC"} << "不是 IPv4 地址或主机名";
    QTest::newRow("add: link-local without its interface")
        << QStringList{"add", "X", "00:11:22:33:44:99", "--to", "fe80::1"} << "目标地址无效";
    QTest::newRow("edit: an interface this machine lacks")
        << QStringList{"edit", "PC", "--to", "fe80::1%nosuch0"} << "网络接口在本机不存在";
    QTest::newRow("wake: --to an interface this machine lacks")
        << QStringList{"wake", "--to", "fe80::1%nosuch0", "PC"} << "本机没有这个网络接口：nosuch0";
    QTest::newRow("wake: --to IPv6 in brackets")
        << QStringList{"wake", "--to", "[2001:db8::7]", "PC"} << "也不是 IPv6 地址";
    QTest::newRow("wake: --from with an IPv6 --to")
        << QStringList{"wake", "--to", "2001:db8::7", "--from", "lo", "PC"} << "--from 只用于 IPv4";
}

void TestCliDelivery::refusedValuesChangeNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CliHome home(kTwo);
    const QByteArray before = home.storeText();
    const CliRun run = home.run(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The store is compared with its own earlier bytes, so a rewrite that only reorders or
    // reformats it fails too.
    QCOMPARE(home.storeText(), before);
}

void TestCliDelivery::renameCarriesThem()
{
    const CliHome home(kTwo);
    QCOMPARE(home.run({"edit", "PC", "--to", "10.0.0.9", "--port", "7"}).exitCode, 0);
    QCOMPARE(home.run({"edit", "PC", "--name", "书房=电脑"}).exitCode, 0);
    const QByteArray store = home.storeText();
    QVERIFY(store.contains("Computer1=书房=电脑,00-11-22-33-44-55,\n"));
    // In the list the name is part of a value and keeps its equals sign. As a key in the options
    // it would end at that sign, so the sign is written as %3D.
    QVERIFY(store.contains("\n书房%3D电脑=10.0.0.9,7,\n"));
    QVERIFY(!store.contains("\nPC="));
    QCOMPARE(rowNamed(jsonOf(home.run({"list", "--json"})), "书房=电脑").value("port").toInt(), 7);
}

void TestCliDelivery::removeDropsThem()
{
    const CliHome home(kTwo);
    QCOMPARE(home.run({"edit", "PC", "--port", "7"}).exitCode, 0);
    QCOMPARE(home.run({"edit", "NAS", "--port", "8"}).exitCode, 0);
    QCOMPARE(home.run({"remove", "PC"}).exitCode, 0);
    QVERIFY(!home.storeText().contains("\nPC="));
    QVERIFY(home.storeText().contains("\nNAS=,8,\n"));
    // Added again, it starts without them.
    QCOMPARE(home.run({"add", "PC", "00:11:22:33:44:55"}).exitCode, 0);
    QVERIFY(!rowNamed(jsonOf(home.run({"list", "--json"})), "PC").contains("port"));
}

void TestCliDelivery::importAndExportCarryThem()
{
    const CliHome home(kTwo);
    QCOMPARE(home.run({"edit", "NAS", "--to", "nas.lan", "--password", "1.2.3.4"}).exitCode, 0);
    const QString exported = home.path() + "/out.xml";
    QCOMPARE(home.run({"export", exported}).exitCode, 0);
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.contains(R"(<computer name="PC" mac="00-11-22-33-44-55" sn=""/>)"));
    QVERIFY(xml.contains(
        R"(<computer name="NAS" mac="00-11-22-33-44-66" sn="" to="nas.lan" password="1.2.3.4"/>)"));
    QCOMPARE(modeOf(exported), mode_t(0600));

    // Into an empty list, they come back with their computers.
    const CliHome other;
    QCOMPARE(other.run({"import", exported}).exitCode, 0);
    const QJsonObject nas = rowNamed(jsonOf(other.run({"list", "--json"})), "NAS");
    QCOMPARE(nas.value("to").toString(), QString("nas.lan"));
    QCOMPARE(nas.value("password").toString(), QString("*******"));
    // The JSON row proves only the password's length; its characters are checked in the store.
    QVERIFY(other.storeText().contains("\nNAS=nas.lan,,1.2.3.4\n"));
}

// The README's lines about delivery options, as a user would paste them.
void TestCliDelivery::readmeLinesRunAsWritten()
{
    QFile readme(ORBECK_README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Group 1 is the text piped in by printf, if the line has that prefix; group 2 is the command
    // from edit NAS up to a # or the end of the line. The multiline option lets ^ match at the
    // start of every line.
    static const QRegularExpression line(
        R"(^(?:printf '%s\\n' (\S+) \| )?orbeck-cli (edit NAS [^#\n]*))",
        QRegularExpression::MultilineOption);
    const CliHome home(kTwo);
    int count = 0;
    for (auto it = line.globalMatch(text); it.hasNext(); ++count) {
        const QRegularExpressionMatch match = it.next();
        // Split at spaces alone, with no shell quoting, so the README's arguments must hold no
        // quotes or spaces.
        const QStringList arguments = match.captured(2).split(' ', Qt::SkipEmptyParts);
        // The printf format ends its text with a newline, so the piped input gets one here as
        // well.
        const CliRun run = match.captured(1).isEmpty()
                               ? home.run(arguments)
                               : home.runWithInput(arguments, match.captured(1).toUtf8() + '\n');
        QVERIFY2(run.exitCode == 0, qPrintable(match.captured(0) + ": " + run.err));
    }
    // A README line that no longer matches the pattern would otherwise just be skipped.
    QCOMPARE(count, 2);
    // The commands share one store, so this line is the sum of both. The last field is a password
    // that happens to equal PC's address in kTwo.
    QVERIFY(home.storeText().contains("\nNAS=10.1.2.255,7,00-11-22-33-44-55\n"));
}

QTEST_GUILESS_MAIN(TestCliDelivery)
#include "tst_clidelivery.moc"
