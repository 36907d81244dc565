/*
 * Starts a relay with a metrics listener and a box in the lab's namespaces, sends known orders and
 * questions, and compares the counters on the metrics page with what was answered. Each check
 * reads the page through fetch() and picks single values out of it with sampleOf(). One lab, relay
 * and box are shared by the whole run, and Qt Test calls the slots in the order they are declared,
 * so that order matters. The counting test needs a relay that has answered nothing yet, the
 * reconnect test needs the broker stopped by the one before it, and the last test ends the shared
 * relay.
 */
#include "rawhttpclient.h"
#include "remoteroadlab.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// The relay's metrics on the remote road, in namespaces made here: orders and questions go to a
// relay in "cloud" from "home", and what the relay counted is read from its metrics address.
class TestRelayMetrics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Stays first among the tests: it expects counters at zero and an unused rate limit.
    void countsWhatWasAnswered();
    void pageIsValidPrometheusText();
    void onlyGetMetricsIsServed_data();
    void onlyGetMetricsIsServed();
    void brokerLossShows();
    void boxLogsItsConnection();
    void noListenerWithoutTheKey();

private:
    /// The raw answer of one request to the metrics address, made in "cloud".
    QByteArray fetch(const QByteArray& request = "GET /metrics HTTP/1.1\r\nHost: relay\r\n"
                                                 "Connection: close\r\n\r\n");
    /// The value of one sample, as "name{labels}" is written on the page; -1 when it is absent.
    static double sampleOf(const QByteArray& page, const QByteArray& sample);
    QByteArray order(const QByteArray& sn, const QByteArray& mac);
    QByteArray question(const QByteArray& sn, const QByteArray& mac);

    // Declared before the processes so that it is destroyed after them, the same order
    // cleanupTestCase() keeps.
    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
};

static constexpr quint16 kRelayPort = 8091;
// The start-up line checked in initTestCase() spells this port out as text, so both change
// together.
static constexpr quint16 kMetricsPort = 9101;
static constexpr char kAllowedMac[] = "00-11-22-33-44-55";
static constexpr char kOffListMac[] = "00-11-22-33-44-99";

QByteArray TestRelayMetrics::fetch(const QByteArray& request)
{
    // The listener is bound to the loopback address, and each namespace has its own, so the
    // request has to be made inside "cloud".
    return httpExchangeIn(m_lab->cloud(), "127.0.0.1", kMetricsPort, request);
}

double TestRelayMetrics::sampleOf(const QByteArray& page, const QByteArray& sample)
{
    for (const QByteArray& line : page.split('\n')) {
        // The added space ends the name, so a sample whose name merely begins the same way is not
        // taken. For "orbeck_relay_boxes_online 1" the value is read from just after that space
        // and gives 1.
        if (line.startsWith(sample + ' '))
            return line.mid(sample.size() + 1).toDouble();
    }
    // Distinct from 0, so a counter that is missing, or a page that is empty, can't pass for one
    // that has counted nothing.
    return -1;
}

QByteArray TestRelayMetrics::order(const QByteArray& sn, const QByteArray& mac)
{
    return httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                          wakeRequest("sn=" + sn + "&mac=" + mac));
}

QByteArray TestRelayMetrics::question(const QByteArray& sn, const QByteArray& mac)
{
    // Built before the request because Content-Length needs its size. The values go in unescaped,
    // so callers pass only characters that a form body may hold as they are.
    const QByteArray body = "sn=" + sn + "&mac=" + mac;
    return httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                          "POST /pc/status HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

void TestRelayMetrics::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    // Two orders a minute: the third of the test is the one refused.
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort, "RateLimitPerMinute = 2\nMetricsListen = "
                                                     "127.0.0.1:" +
                                                         QByteArray::number(kMetricsPort) + "\n")));
    QVERIFY(m_relay->output().contains("metrics on 127.0.0.1:9101"));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn,
                                     QByteArray("AllowedMacs = ") + kAllowedMac + "\n")));
}

void TestRelayMetrics::cleanupTestCase()
{
    for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_relay}) {
        // Either pointer may be null here: noListenerWithoutTheKey() resets m_relay. A process
        // still running must end with exit code 0.
        if (*process && (*process)->running())
            QCOMPARE((*process)->terminate(), 0);
    }
    m_box.reset();
    m_relay.reset();
    m_lab.reset();
}

void TestRelayMetrics::countsWhatWasAnswered()
{
    const QByteArray before = bodyOf(fetch());
    // Comparing with 0 also proves that the sample is on the page before the first order, since an
    // absent one reads as -1.
    QCOMPARE(sampleOf(before, R"(orbeck_relay_orders_total{result="success"})"), 0);
    QCOMPARE(sampleOf(before, R"(orbeck_relay_answer_seconds_count{kind="order"})"), 0);

    // The first two orders use up the limit of two a minute, the one for an unknown box included,
    // so the third gets 429. The question after them is still answered, so the orders' limit does
    // not hold it back.
    QCOMPARE(bodyOf(order(RemoteRoadLab::kBoxSn, kAllowedMac)), QByteArray("SUCCESS"));
    QCOMPARE(bodyOf(order("NOSUCH", kAllowedMac)), QByteArray("ERROR"));
    QCOMPARE(statusOf(order(RemoteRoadLab::kBoxSn, kAllowedMac)), 429);
    QCOMPARE(bodyOf(question(RemoteRoadLab::kBoxSn, kOffListMac)), QByteArray("UNKNOWN"));
    // Refused before the rate limit is looked at.
    QCOMPARE(statusOf(httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                                     "GET /pc/do_zelWakeup HTTP/1.1\r\nHost: relay\r\n"
                                     "Connection: close\r\n\r\n")),
             405);

    const QByteArray page = bodyOf(fetch());
    // An order turned away shows in two families: the 429 and the 405 each add one to the orders
    // and one to the refused requests. Neither is timed, which is why the order count of
    // answer_seconds is 2 and not 4.
    const QList<QPair<QByteArray, double>> expected = {
        {R"(orbeck_relay_orders_total{result="success"})", 1},
        {R"(orbeck_relay_orders_total{result="error"})", 1},
        {R"(orbeck_relay_orders_total{result="rate_limited"})", 1},
        {R"(orbeck_relay_orders_total{result="refused"})", 1},
        {R"(orbeck_relay_requests_refused_total{reason="method_not_allowed"})", 1},
        {R"(orbeck_relay_requests_refused_total{reason="not_found"})", 0},
        {R"(orbeck_relay_status_questions_total{answer="unknown"})", 1},
        {R"(orbeck_relay_status_questions_total{answer="online"})", 0},
        {R"(orbeck_relay_requests_refused_total{reason="rate_limited"})", 1},
        {R"(orbeck_relay_answer_seconds_count{kind="order"})", 2},
        {R"(orbeck_relay_answer_seconds_count{kind="status"})", 1},
        {R"(orbeck_relay_answer_seconds_bucket{kind="order",le="+Inf"})", 2},
        // The ERROR waits for the acknowledgement time-out of the lab (1.5 s) however soon it is
        // known; the SUCCESS comes long before it.
        {R"(orbeck_relay_answer_seconds_bucket{kind="order",le="1"})", 1},
        {"orbeck_relay_boxes_online", 1},
        {"orbeck_relay_broker_connected", 1},
    };
    for (const auto& [sample, value] : expected)
        QVERIFY2(sampleOf(page, sample) == value, qPrintable(QStringLiteral("%1 is %2, not %3:\n%4")
                                                                 .arg(QString::fromLatin1(sample))
                                                                 .arg(sampleOf(page, sample))
                                                                 .arg(value)
                                                                 .arg(QString::fromUtf8(page))));
    // The sum covers both timed orders, and the ERROR alone takes about 1.5 s. The lower bound of
    // 1.4 leaves a little room for timing, the upper one allows for a slow machine.
    const double sum = sampleOf(page, R"(orbeck_relay_answer_seconds_sum{kind="order"})");
    QVERIFY2(sum >= 1.4 && sum < 10, qPrintable(QString::number(sum)));
}

void TestRelayMetrics::pageIsValidPrometheusText()
{
    const QString promtool = QStandardPaths::findExecutable("promtool");
    QVERIFY2(!promtool.isEmpty(), "promtool is missing: run scripts/install-deps.sh");
    const QByteArray answer = fetch();
    QCOMPARE(statusOf(answer), 200);
    QVERIFY(answer.contains("Content-Type: text/plain; version=0.0.4"));
    QProcess check;
    check.start(promtool, {"check", "metrics"});
    QVERIFY(check.waitForStarted());
    check.write(bodyOf(answer));
    // Ends promtool's standard input. Without it promtool would go on waiting for more text and
    // the wait below would run out.
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(30'000));
    // promtool also grades names and help texts: it says nothing when it has nothing to say.
    const QByteArray said = check.readAllStandardOutput() + check.readAllStandardError();
    // The exit code alone is not enough here: any remark in the output fails the test too.
    QVERIFY2(check.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());
}

void TestRelayMetrics::onlyGetMetricsIsServed_data()
{
    // The column names and types must match the QFETCH lines of the test function.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("other path") << QByteArray(
                                       "GET / HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n")
                                << 404;
    QTest::newRow("post") << QByteArray("POST /metrics HTTP/1.1\r\nHost: r\r\nConnection: close\r\n"
                                        "Content-Length: 0\r\n\r\n")
                          << 405;
    QTest::newRow("head") << QByteArray("HEAD /metrics HTTP/1.1\r\nHost: r\r\nConnection: close\r\n"
                                        "\r\n")
                          << 200;
}

void TestRelayMetrics::onlyGetMetricsIsServed()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QCOMPARE(statusOf(fetch(request)), status);
}

// Runs after the others: the broker does not come back.
void TestRelayMetrics::brokerLossShows()
{
    m_lab->stopBroker();
    QElapsedTimer clock;
    clock.start();
    // Starts at 1 so that the loop polls at least once. A failed fetch gives -1, which is not 0
    // either, so polling goes on until the relay reports the loss or 30 s have passed.
    double connected = 1;
    while (connected != 0 && clock.elapsed() < 30'000) {
        QTest::qWait(200);
        connected = sampleOf(bodyOf(fetch()), "orbeck_relay_broker_connected");
    }
    QCOMPARE(connected, 0);
}

// The box's log tells the operator what the metrics tell of the relay: the loss of the broker
// stopped in the test before, the attempts to reconnect and the return.
void TestRelayMetrics::boxLogsItsConnection()
{
    QVERIFY2(m_box->waitForOutput("; reconnecting", 15'000), m_box->output().constData());
    // Counted before the broker returns, as the log still holds the earlier connection. With one
    // such line now, only a second one passes; counted after the start, a quick reconnect could
    // already be included and the wait would be for yet another.
    const qsizetype connections = m_box->output().count("connected to broker");
    QVERIFY(m_lab->startBroker());
    QTRY_VERIFY2_WITH_TIMEOUT(m_box->output().count("connected to broker") > connections,
                              m_box->output().constData(), 30'000);
}

void TestRelayMetrics::noListenerWithoutTheKey()
{
    // The first relay has to be gone before the fetch below, which goes to the same metrics port
    // and would otherwise get its page.
    QCOMPARE(m_relay->terminate(), 0);
    m_relay.reset();
    std::unique_ptr<NetnsProcess> relay;
    // Started with no extra settings, so MetricsListen is not given, and on the next port, 8092.
    QVERIFY((relay = m_lab->startRelay(kRelayPort + 1)));
    QVERIFY(!relay->output().contains("metrics"));
    // An empty answer means that nothing replied on the metrics port; even a refusal such as 404
    // would have left a status line.
    QVERIFY(fetch().isEmpty());
    QCOMPARE(relay->terminate(), 0);
}

QTEST_GUILESS_MAIN(TestRelayMetrics)
#include "tst_relaymetrics.moc"
