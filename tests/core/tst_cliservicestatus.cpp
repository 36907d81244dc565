/*
 * Plays the power-on service with a RawHttpServer and checks both sides of orbeck-cli: what it
 * prints and which requests it sends. Where a test needs the service, the server starts first,
 * because its host and port go into the store as ServiceHost before the program runs. The status
 * tests vary the server's answer; the wake tests give one answer to the wake path and another to
 * the rest, then check how the wait runs and ends.
 */
#include "clirunner.h"
#include "rawhttpserver.h"
#include "tempstore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

// A test data column can hold only a type known to Qt's meta-type system. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)

namespace {

QByteArray ok(const QByteArray& body)
{
    return RawHttpServer::reply("200 OK", body);
}

// A null host leaves out the whole Settings group. The third field, AB12CD, is the sn that the
// requests send along with the address.
QByteArray storeFor(const QByteArray& serviceHost)
{
    return storeText({"书房,00-01-06-98-91-2A,AB12CD"},
                     serviceHost.isNull() ? QString()
                                          : "[Settings]\nServiceHost=" + serviceHost + "\n");
}

QJsonArray jsonOf(const CliRun& run)
{
    return QJsonDocument::fromJson(run.out.toUtf8()).array();
}

// The space after the path ends the match there, so the order to /pc/do_zelWakeup is not counted,
// nor any longer path.
qsizetype statusQuestions(const RawHttpServer& server)
{
    qsizetype count = 0;
    for (const QByteArray& request : server.requests())
        count += request.startsWith("POST /pc/status ") ? 1 : 0;
    return count;
}

} // namespace

// orbeck-cli's status and wake --wait for a computer behind a power-on box, against a stand-in
// service on loopback. The list holds only such computers: nothing looks at the local networks.
class TestCliServiceStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void status_data();
    void status();
    void statusWithoutService();
    void wakeAndWait_data();
    void wakeAndWait();
    void wakeAndWaitOnTerminal();
};

void TestCliServiceStatus::initTestCase()
{
    clearProxies();
}

void TestCliServiceStatus::status_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err"); // %1: the service's address
    using B = RawHttpServer::Behaviour;
    QTest::newRow("online") << ok("ONLINE") << B::Answer << "online"
                            << "在线" << 0 << "";
    QTest::newRow("offline") << ok("OFFLINE") << B::Answer << "offline"
                             << "离线" << 0 << "";
    QTest::newRow("unknown") << ok("UNKNOWN") << B::Answer << "unknown"
                             << "未知" << 0 << "";
    // ERROR arrives with HTTP 200, so nothing goes to standard error, yet it counts as no answer
    // and the exit code is 1. UNKNOWN above is a valid answer and exits with 0.
    QTest::newRow("error") << ok("ERROR") << B::Answer << "no-answer"
                           << "服务无应答" << 1 << "";
    QTest::newRow("another body") << ok("BUSY") << B::Answer << "no-answer"
                                  << "服务无应答" << 1 << "";
    // The HTTP status decides before the body: ONLINE under a 500 is still no answer.
    QTest::newRow("500") << RawHttpServer::reply("500 Internal Server Error", "ONLINE") << B::Answer
                         << "no-answer"
                         << "服务无应答" << 1 << "开机服务 http://%1 没有应答：服务返回 HTTP 状态 500\n";
    QTest::newRow("never answers")
        << QByteArray() << B::NeverAnswer << "no-answer"
        << "服务无应答" << 1 << "开机服务 http://%1 没有应答：等待应答超时\n";
}

void TestCliServiceStatus::status()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    QFETCH(QString, status);
    QFETCH(QString, line);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());
    const CliHome home(storeFor(server.hostAndPort()));
    const CliRun json = home.run({"status", "--json"});
    QCOMPARE(json.exitCode, exitCode);
    // arg() warns when the text has no %1, so it is called only for the rows that name the
    // service.
    QCOMPARE(json.err, err.contains("%1") ? err.arg(server.hostAndPort()) : err);
    const QJsonArray rows = jsonOf(json);
    QCOMPARE(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    QCOMPARE(row.value("name"), QJsonValue("书房"));
    QCOMPARE(row.value("sn"), QJsonValue("AB12CD"));
    QCOMPARE(row.value("road"), QJsonValue("remote"));
    QCOMPARE(row.value("status"), QJsonValue(status));
    // One question and no second try, even when the answer fails. This is checked before the plain
    // run below, which asks again.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().constFirst().startsWith("POST /pc/status HTTP/1.0\r\n"));
    QVERIFY(server.requests().constFirst().endsWith("\r\n\r\nsn=AB12CD&mac=00-01-06-98-91-2A"));

    if (behaviour == RawHttpServer::Behaviour::NeverAnswer)
        return; // the plain text's time-out is the same
    const CliRun plain = home.run({"status", "书房"});
    QCOMPARE(plain.exitCode, exitCode);
    QCOMPARE(plain.out, "书房  " + line + "\n");
}

// Without a service nothing is asked, as before: the status is unknown.
void TestCliServiceStatus::statusWithoutService()
{
    const CliHome home(storeFor({}));
    const CliRun run = home.run({"status", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject row = jsonOf(run)[0].toObject();
    QCOMPARE(row.value("status"), QJsonValue("unknown"));
    QCOMPARE(row.value("road"), QJsonValue("remote"));
}

void TestCliServiceStatus::wakeAndWait_data()
{
    QTest::addColumn<bool>("comesOn");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("comes on") << true << "--wait=20" << 0;
    // With a question at 5 seconds and the next due at 10, a wait of 7 leaves room for exactly
    // one.
    QTest::newRow("stays off") << false << "--wait=7" << 1;
}

// The wake order first, then a question every five seconds until the service says online.
void TestCliServiceStatus::wakeAndWait()
{
    QFETCH(bool, comesOn);
    QFETCH(QString, wait);
    QFETCH(int, exitCode);
    RawHttpServer server(ok(comesOn ? "ONLINE" : "OFFLINE"));
    QVERIFY(server.port());
    server.setAnswerFor("/pc/do_zelWakeup", ok("SUCCESS"));
    const CliHome home(storeFor(server.hostAndPort()));

    const QString sent = "书房：开机指令发送成功!";
    bool sentWhileWaiting = false;
    const CliRun run = home.runMerged({"wake", wait, "书房"}, {}, sent, sentWhileWaiting);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(sentWhileWaiting, qPrintable(run.out));
    QVERIFY2(run.out.startsWith(sent + "\n"), qPrintable(run.out));
    QVERIFY2(!run.out.contains("正在等待") && !run.out.contains('\r'), qPrintable(run.out));
    const QList<QByteArray> requests = server.requests();
    QVERIFY(requests.value(0).startsWith("POST /pc/do_zelWakeup "));
    if (comesOn) {
        const QRegularExpression awake("书房：已开机（用时 (\\d+) 秒）\n$");
        const QRegularExpressionMatch match = awake.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));
        // Asked first five seconds after the order.
        const int seconds = match.captured(1).toInt();
        QVERIFY2(seconds >= 5 && seconds <= 7, qPrintable(run.out));
        QCOMPARE(statusQuestions(server), 1);
    } else {
        QVERIFY2(run.out.endsWith("书房：等待超时：7 秒内未开机\n"), qPrintable(run.out));
        QCOMPARE(statusQuestions(server), 1);
    }

    // The wait runs again in the same home; the questions were counted before it, since this run
    // would add to them.
    const CliRun json = home.run({"wake", "--json", wait, "书房"});
    QCOMPARE(json.exitCode, exitCode);
    const QJsonObject row = jsonOf(json)[0].toObject();
    QCOMPARE(row.value("road"), QJsonValue("remote"));
    // The result is that of the order, so it is success even when the computer stays off and the
    // exit code is 1.
    QCOMPARE(row.value("result"), QJsonValue("success"));
    QCOMPARE(row.value("online"), QJsonValue(comesOn));
    QCOMPARE(row.contains("seconds"), comesOn);
}

// On a terminal the wait shows the local road's live line.
void TestCliServiceStatus::wakeAndWaitOnTerminal()
{
    RawHttpServer server(ok("OFFLINE"));
    QVERIFY(server.port());
    server.setAnswerFor("/pc/do_zelWakeup", ok("SUCCESS"));
    const CliHome home(storeFor(server.hostAndPort()));
    const CliRun run = home.runOnTerminal({"wake", "--wait=3", "书房"});
    QCOMPARE(run.exitCode, 1);
    const QString& text = run.out;
    const qsizetype sentAt = text.indexOf("书房：开机指令发送成功!");
    // \r goes back to the start of the line and ESC [K clears it to the end, so each count
    // replaces the last.
    const qsizetype first = text.indexOf("\r\x1b[K书房：正在等待开机…（0 秒）");
    const qsizetype later = text.indexOf("\r\x1b[K书房：正在等待开机…（2 秒）");
    const qsizetype outcome = text.indexOf("书房：等待超时：3 秒内未开机");
    // indexOf gives -1 for a missing text. With sentAt at 0 or more and each position greater than
    // the one before, all four must be present. A failure prints the text percent-encoded, which
    // makes the control characters visible.
    QVERIFY2(sentAt >= 0 && sentAt < first && first < later && later < outcome,
             qPrintable(text.toUtf8().toPercentEncoding(" ")));
    QVERIFY(!text.mid(first, outcome - first).contains('\n'));
}

QTEST_GUILESS_MAIN(TestCliServiceStatus)
#include "tst_cliservicestatus.moc"
