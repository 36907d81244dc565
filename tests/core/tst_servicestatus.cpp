/*
 * Runs real HTTP exchanges against a loopback server whose answer, delay and silence each test
 * sets, and checks both the outcome and the requests the server recorded. Single questions are
 * tested first, then the loop that repeats them until the computer is online, the limit is reached
 * or a stop is asked for. Timing is checked with wide bounds, because real threads and sleeps are
 * involved. The pacer is the exception: it runs on a clock the test moves by hand.
 */
#include "core/wake/askpacer.h"
#include "core/wake/servicestatus.h"
#include "core/wake/wakenetwork.h"
#include "rawhttpserver.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using namespace std::chrono_literals;
// These types are used as columns in replies_data, so Qt's meta-type system must know them. The
// alias B used there names the same type as this one.
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)
Q_DECLARE_METATYPE(HttpFailureReason)
Q_DECLARE_METATYPE(std::optional<OnlineStatus>)

namespace {

// The exact body expected for serial AB12CD and this MAC. The calls below pass the same two
// values, so a change here has to be made there too.
const QByteArray kStatusForm = "sn=AB12CD&mac=00-01-06-98-91-2B";

QByteArray ok(const QByteArray& body)
{
    return RawHttpServer::reply("200 OK", body);
}

// The moments the stand-in's requests came, as offsets from start.
struct AskLog
{
    QElapsedTimer clock;
    QList<qint64> at;
};

} // namespace

// A status question to the power-on service and the wait for a computer through it, against a
// stand-in service on loopback.
class TestServiceStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void stopEndsASilentExchange();
    void waitEndsWhenTheServiceSaysOnline_data();
    void waitEndsWhenTheServiceSaysOnline();
    void waitGivesUpAtTheLimit();
    void pacerLetsOneQuestionAGap();

private:
    CurlHttpPoster m_poster;
};

void TestServiceStatus::initTestCase()
{
    clearProxies();
}

void TestServiceStatus::replies_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<std::optional<OnlineStatus>>("status");
    QTest::addColumn<HttpFailureReason>("failure");
    QTest::addColumn<QString>("text");
    using B = RawHttpServer::Behaviour;
    // An empty status means that no usable answer came. The failure column tells the cases apart:
    // "ERROR" is a completed exchange with reason None, while a silent server gives TimedOut.
    const std::optional<OnlineStatus> none;
    QTest::newRow("online") << ok("ONLINE") << B::Answer << std::optional(OnlineStatus::Online)
                            << HttpFailureReason::None << "在线";
    // The line end after the word is ignored.
    QTest::newRow("offline") << ok("OFFLINE\r\n") << B::Answer
                             << std::optional(OnlineStatus::Offline) << HttpFailureReason::None
                             << "离线";
    QTest::newRow("unknown") << ok("UNKNOWN") << B::Answer << std::optional(OnlineStatus::Unknown)
                             << HttpFailureReason::None << "未知";
    QTest::newRow("error") << ok("ERROR") << B::Answer << none << HttpFailureReason::None
                           << "服务无应答";
    // The words are matched with their case, so "online" is no status at all, not even Unknown.
    QTest::newRow("another word") << ok("online") << B::Answer << none << HttpFailureReason::None
                                  << "服务无应答";
    QTest::newRow("the wake order's word")
        << ok("SUCCESS") << B::Answer << none << HttpFailureReason::None << "服务无应答";
    // The HTTP status is judged before the body: with a 500, the word ONLINE in it counts for
    // nothing.
    QTest::newRow("500 with a status word")
        << RawHttpServer::reply("500 Internal Server Error", "ONLINE") << B::Answer << none
        << HttpFailureReason::HttpStatus << "服务无应答";
    QTest::newRow("closed without an answer") << QByteArray() << B::CloseWithoutAnswer << none
                                              << HttpFailureReason::Other << "服务无应答";
    QTest::newRow("never answers")
        << QByteArray() << B::NeverAnswer << none << HttpFailureReason::TimedOut << "服务无应答";
}

void TestServiceStatus::replies()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    QFETCH(std::optional<OnlineStatus>, status);
    QFETCH(HttpFailureReason, failure);
    QFETCH(QString, text);
    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());
    HttpLimits limits = kStatusLimits;
    // Shortens the exchange time on a copy of the usual limits, so that the "never answers" row
    // ends after about 2 s.
    limits.exchangeTimeout = 2s;
    const ServiceStatus got =
        askServiceStatus(m_poster, server.hostAndPort(), "AB12CD", "00-01-06-98-91-2B", {}, limits);
    QCOMPARE(got.status, status);
    QCOMPARE(got.failure.reason, failure);
    QCOMPARE(serviceStatusText(got.status), text);
    // The wake order's form, to its own path.
    QCOMPARE(server.requests().size(), 1);
    const QByteArray request = server.requests().constFirst();
    QVERIFY2(request.startsWith("POST /pc/status HTTP/1.0\r\n"), request.constData());
    QVERIFY(request.contains("\r\nReferer: http://" + server.hostAndPort() + "/pc/status\r\n"));
    QVERIFY(request.endsWith("\r\n\r\n" + kStatusForm));
}

// A window that hides ends its question at once, not when the service's time is up.
void TestServiceStatus::stopEndsASilentExchange()
{
    RawHttpServer server({}, RawHttpServer::Behaviour::NeverAnswer);
    QVERIFY(server.port());
    std::stop_source stop;
    // The jthread joins when it is destroyed. Being declared after stop, it goes first, so the
    // captured reference can't outlive the stop source.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    QElapsedTimer timer;
    timer.start();
    const ServiceStatus got = askServiceStatus(m_poster, server.hostAndPort(), "AB12CD",
                                               "00-01-06-98-91-2B", stop.get_token());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!got.status);
    // A stopped exchange is reported as a failure with no status, so it can't be taken for an
    // answer.
    QVERIFY(got.failure.reason != HttpFailureReason::None);
}

void TestServiceStatus::waitEndsWhenTheServiceSaysOnline_data()
{
    // Three ways of not being online yet: a valid "offline", a reply that is no status, and an
    // HTTP error. None of them may end the wait.
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("offline before") << ok("OFFLINE");
    QTest::newRow("no answer before") << ok("ERROR");
    QTest::newRow("500 before") << RawHttpServer::reply("500 Internal Server Error", "");
}

// The service is asked one gap after the start and then once a gap, never faster, until it says
// online; the progress goes on meanwhile.
void TestServiceStatus::waitEndsWhenTheServiceSaysOnline()
{
    QFETCH(QByteArray, before);
    RawHttpServer server(before);
    QVERIFY(server.port());
    // Changes the answer while the wait is running. It is declared after the server, so it is
    // joined before the server goes.
    std::jthread turnOnline([&server] {
        std::this_thread::sleep_for(2500ms);
        server.setAnswer(ok("ONLINE"));
    });
    ServiceWaitOptions options;
    options.limit = 30s;
    options.askGap = 1s;
    QList<std::chrono::milliseconds> told;
    QElapsedTimer timer;
    timer.start();
    const WaitOutcome waited = waitUntilOnlineThroughService(
        m_poster, server.hostAndPort(), "AB12CD", "00-01-06-98-91-2B", options,
        [&told](std::chrono::milliseconds elapsed) { told.append(elapsed); });
    QCOMPARE(waited.result, WaitResult::Online);
    // Asked at about 1, 2 and 3 s: the third is the first after the change.
    QVERIFY2(waited.took >= 2500ms && waited.took < 10s,
             qPrintable(QString::number(waited.took.count())));
    const qsizetype asked = server.requests().size();
    // Dividing the two durations gives a whole number of gaps. A wait of 3100 ms with a gap of 1 s
    // gives 3, so at most 4 requests are allowed.
    QVERIFY2(asked >= 2 && asked <= 1 + waited.took / options.askGap,
             qPrintable(QString::number(asked)));
    for (const QByteArray& request : server.requests())
        QVERIFY(request.startsWith("POST /pc/status ") && request.endsWith(kStatusForm));
    // Progress must come more often than questions: about three questions fit into this wait, yet
    // at least five reports are expected. They may repeat a value but never go back.
    QVERIFY(told.size() >= 5);
    QVERIFY(std::is_sorted(told.cbegin(), told.cend()));
}

void TestServiceStatus::waitGivesUpAtTheLimit()
{
    // Each question's answer takes a while, as the service's "unknown" does: the wait still ends
    // at its limit.
    RawHttpServer server(ok("UNKNOWN"));
    QVERIFY(server.port());
    // The first question goes out at about 1 s and is answered at about 2.5 s. At most one more
    // can start before the 3 s limit, which is why no more than two requests are accepted below.
    server.setAnswerDelay(1500ms);
    ServiceWaitOptions options;
    options.limit = 3s;
    options.askGap = 1s;
    QElapsedTimer timer;
    timer.start();
    const WaitOutcome waited = waitUntilOnlineThroughService(
        m_poster, server.hostAndPort(), "AB12CD", "00-01-06-98-91-2B", options);
    QCOMPARE(waited.result, WaitResult::TimedOut);
    QVERIFY2(timer.elapsed() >= 3000 && timer.elapsed() < 6000,
             qPrintable(QString::number(timer.elapsed())));
    QVERIFY(server.requests().size() <= 2);

    // Stopped: cancelled, soon.
    std::stop_source stop;
    // The stop comes at 1.2 s, when the question asked at about 1 s is still waiting for its
    // delayed answer, so it has to break into a running exchange.
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(1200ms);
        stop.request_stop();
    });
    timer.restart();
    // With the limit far off, only the stop can end this wait within the 5 s checked below.
    options.limit = 60s;
    const WaitOutcome cancelled =
        waitUntilOnlineThroughService(m_poster, server.hostAndPort(), "AB12CD", "00-01-06-98-91-2B",
                                      options, {}, stop.get_token());
    QCOMPARE(cancelled.result, WaitResult::Cancelled);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestServiceStatus::pacerLetsOneQuestionAGap()
{
    auto now = std::chrono::steady_clock::time_point(100s);
    // The pacer reads the time through this lambda, which holds now by reference. Adding to now is
    // all it takes to let time pass.
    AskPacer pacer(10s, [&now] { return now; });
    // The first claim is granted at once; the gap counts only between granted claims.
    QVERIFY(pacer.claim());
    now += 9999ms;
    QVERIFY(!pacer.claim());
    // Exactly 10 s after the granted claim is enough: the end of the gap belongs to the allowed
    // time.
    now += 1ms;
    QVERIFY(pacer.claim());
    // A refused claim does not move the gap on.
    now += 5s;
    QVERIFY(!pacer.claim());
    // Now 10 s have passed since the last granted claim but only 5 s since the refused one, so
    // this succeeds only if the refusal left the gap alone.
    now += 5s;
    QVERIFY(pacer.claim());
}

QTEST_GUILESS_MAIN(TestServiceStatus)
#include "tst_servicestatus.moc"
