#include "core/wake/wakenetwork.h"
#include "fakenetwork.h"
#include "gui/app/orbeckdlg.h"
#include "gui/app/statusline.h"
#include "messagerecorder.h"
#include "rawhttpserver.h"
#include "tempstore.h"
#include "windowsleft.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)

namespace {

QByteArray ok(const QByteArray& body)
{
    return RawHttpServer::reply("200 OK", body);
}

QString lineOf(const COrbeckDlg& dlg)
{
    return dlg.findChild<StatusLine*>()->text();
}

// The status questions the stand-in service got, by their form.
QList<QByteArray> statusQuestions(const RawHttpServer& server)
{
    QList<QByteArray> forms;
    for (const QByteArray& request : server.requests()) {
        if (request.startsWith("POST /pc/status "))
            forms.append(request.mid(request.indexOf("\r\n\r\n") + 4));
    }
    return forms;
}

QByteArray storeFor(const RawHttpServer& server)
{
    return storeText({"书房,00-01-06-98-91-2A,AB12CD", "客厅,00-01-06-98-91-2B,EF34GH"},
                     "[Settings]\nServiceHost=" + server.hostAndPort() + "\n");
}

} // namespace

// The status line of a computer behind a power-on box, against a stand-in service on loopback:
// the local networks are stood in for, and nothing reaches a real network.
class TestServiceStatusLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void showsTheServicesAnswer_data();
    void showsTheServicesAnswer();
    void asksAtMostEveryTenSecondsWhileShown_data();
    void asksAtMostEveryTenSecondsWhileShown();
    void waitsAfterAnAcceptedPress_data();
    void waitsAfterAnAcceptedPress();
};

void TestServiceStatusLine::initTestCase()
{
    clearProxies();
}

void TestServiceStatusLine::cleanup()
{
    ORBECK_VERIFY_NO_WINDOW_LEFT();
}

void TestServiceStatusLine::showsTheServicesAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("text");
    using B = RawHttpServer::Behaviour;
    QTest::newRow("online") << ok("ONLINE") << B::Answer << 0 << "在线";
    QTest::newRow("offline") << ok("OFFLINE") << B::Answer << 0 << "离线";
    QTest::newRow("unknown, after the service's pause")
        << ok("UNKNOWN") << B::Answer << 3000 << "未知";
    QTest::newRow("error") << ok("ERROR") << B::Answer << 3000 << "服务无应答";
    QTest::newRow("another body") << ok("SUCCESS") << B::Answer << 0 << "服务无应答";
    QTest::newRow("500") << RawHttpServer::reply("500 Internal Server Error", "ONLINE") << B::Answer
                         << 0 << "服务无应答";
    QTest::newRow("closed without an answer")
        << QByteArray() << B::CloseWithoutAnswer << 0 << "服务无应答";
    QTest::newRow("never answers") << QByteArray() << B::NeverAnswer << 0 << "服务无应答";
}

void TestServiceStatusLine::showsTheServicesAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    QFETCH(int, delayMs);
    QFETCH(QString, text);
    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());
    server.setAnswerDelay(std::chrono::milliseconds(delayMs));
    FakeNetworkWatcher watcher;
    TempStore temp(storeFor(server));
    COrbeckDlg dlg(temp.store(), watcher);
    QElapsedTimer timer;
    timer.start();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A slow service does not hold the window: it shows, and says "未知" meanwhile.
    if (delayMs > 0) {
        QVERIFY2(timer.elapsed() < delayMs, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(lineOf(dlg), "未知");
    }
    QTRY_COMPARE_WITH_TIMEOUT(statusQuestions(server).size(), 1, 5000);
    QCOMPARE(statusQuestions(server).constFirst(), "sn=AB12CD&mac=00-01-06-98-91-2A");
    // "未知" shows before the answer too: the answer has come once the pause is over.
    QTest::qWait(delayMs + 500);
    QTRY_COMPARE_WITH_TIMEOUT(lineOf(dlg), text, 20000);
    QCOMPARE(statusQuestions(server).size(), 1);
    // A computer behind a box is not looked for on the local networks.
    QVERIFY(watcher.asked().isEmpty());
    dlg.hide();
}

void TestServiceStatusLine::asksAtMostEveryTenSecondsWhileShown_data()
{
    QTest::addColumn<bool>("minimise");
    QTest::newRow("hidden") << false;
    QTest::newRow("minimised") << true;
}

// Every ten seconds at most, whichever computer is chosen, and nothing while the window is out of
// sight; back in sight, it asks again at once.
void TestServiceStatusLine::asksAtMostEveryTenSecondsWhileShown()
{
    QFETCH(bool, minimise);
    RawHttpServer server(ok("ONLINE"));
    QVERIFY(server.port());
    FakeNetworkWatcher watcher;
    TempStore temp(storeFor(server));
    COrbeckDlg dlg(temp.store(), watcher);
    QTest::qWait(300);
    QVERIFY(statusQuestions(server).isEmpty());

    QElapsedTimer sinceFirst;
    dlg.show();
    QTRY_COMPARE(lineOf(dlg), "在线");
    sinceFirst.start();
    QCOMPARE(statusQuestions(server).size(), 1);

    // Another computer chosen right away waits for its turn.
    auto* combo = dlg.findChild<QComboBox*>("computerCombo");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(lineOf(dlg), "未知");
    QTest::qWait(8000); // the line's own refresh came by meanwhile
    QCOMPARE(statusQuestions(server).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(statusQuestions(server).size(), 2, 8000);
    QVERIFY2(sinceFirst.elapsed() >= 9500, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(statusQuestions(server).constLast(), "sn=EF34GH&mac=00-01-06-98-91-2B");
    QTRY_COMPARE(lineOf(dlg), "在线");

    if (minimise)
        dlg.showMinimized();
    else
        dlg.hide();
    QTest::qWait(int(StatusLine::kServiceStatusInterval.count()) + 1500);
    QCOMPARE(statusQuestions(server).size(), 2);

    if (minimise)
        dlg.showNormal();
    else
        dlg.show();
    QTRY_COMPARE_WITH_TIMEOUT(statusQuestions(server).size(), 3, 3000);
    dlg.hide();
}

void TestServiceStatusLine::waitsAfterAnAcceptedPress_data()
{
    QTest::addColumn<bool>("comesOn");
    QTest::newRow("comes on") << true;
    QTest::newRow("stays off") << false;
}

// After a wake order the service accepted, the line counts the seconds and asks the service
// every five; it ends when the service says online, or at the time-out.
void TestServiceStatusLine::waitsAfterAnAcceptedPress()
{
    QFETCH(bool, comesOn);
    RawHttpServer server(ok("OFFLINE"));
    QVERIFY(server.port());
    server.setAnswerFor("/pc/do_zelWakeup", ok("SUCCESS"));
    MessageRecorder recorder;
    FakeNetworkWatcher watcher;
    TempStore temp(storeFor(server));
    COrbeckDlg dlg(temp.store(), watcher);
    dlg.findChild<StatusLine*>()->setWakeWait(8s);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTRY_COMPARE(lineOf(dlg), "离线");

    QTest::mouseClick(dlg.findChild<QPushButton*>("powerOnButton"), Qt::LeftButton);
    const QList<MessageRecorder::Message> sent{{"开机指令发送成功!", MessageIcon::Information}};
    QCOMPARE(recorder.messages(), sent);
    const qsizetype before = statusQuestions(server).size();
    QTRY_COMPARE_WITH_TIMEOUT(lineOf(dlg), "正在等待开机…（2 秒）", 5000);
    // The first question comes five seconds after the press.
    QCOMPARE(statusQuestions(server).size(), before);
    if (comesOn)
        server.setAnswer(ok("ONLINE"));
    if (comesOn) {
        const QRegularExpression awake("^已开机（用时 (\\d+) 秒）$");
        QTRY_VERIFY_WITH_TIMEOUT(awake.match(lineOf(dlg)).hasMatch(), 15000);
        const int seconds = awake.match(lineOf(dlg)).captured(1).toInt();
        QVERIFY2(seconds >= 5 && seconds <= 7, qPrintable(lineOf(dlg)));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(lineOf(dlg), "等待超时：8 秒内未开机", 15000);
    }
    // Once at five seconds; the next would have been at ten.
    QCOMPARE(statusQuestions(server).size(), before + 1);
    QVERIFY(watcher.waitedFor().isEmpty());
    dlg.hide();
}

QTEST_MAIN(TestServiceStatusLine)
#include "tst_servicestatusline.moc"
