/*
 * Checks the waits a ReconnectBackoff hands out, with no network and no sleeping. A test passes
 * the cap and usually a fixed draw, then calls nextWait() repeatedly on one object, as each call
 * moves the window on. The expected wait is the draw's share of a window that starts at 1 s and
 * doubles up to the cap. A draw of 1.0 therefore shows the window itself, and other draws show how
 * waits spread within it.
 */
#include "mqtt/reconnectbackoff.h"

#include <QList>
#include <QTest>

using std::chrono::milliseconds;

// The waits between attempts to reach a broker, with the random draw fixed by the test.
class TestReconnectBackoff : public QObject
{
    Q_OBJECT
private slots:
    void windowDoublesUpToTheCap_data();
    void windowDoublesUpToTheCap();
    void waitSpansTheWholeWindow_data();
    void waitSpansTheWholeWindow();
    void connectionThatStayedUpStartsOver();
    void drawsDifferFromOneClientToTheNext();
};

void TestReconnectBackoff::windowDoublesUpToTheCap_data()
{
    QTest::addColumn<int>("capMs");
    // One entry for each successive nextWait() on the same object, so their order matters.
    QTest::addColumn<QList<int>>("waitsMs");
    QTest::newRow("a box's 30 s cap")
        << 30'000 << QList<int>{1000, 2000, 4000, 8000, 16'000, 30'000, 30'000, 30'000};
    QTest::newRow("the relay's 2 s cap") << 2000 << QList<int>{1000, 2000, 2000, 2000};
    QTest::newRow("a cap below 1 s is 1 s") << 10 << QList<int>{1000, 1000};
    // Doubling 4000 would give 8000, so the window stops at 5000 and stays there.
    QTest::newRow("a cap between the steps") << 5000 << QList<int>{1000, 2000, 4000, 5000, 5000};
}

// Drawn at the top of every window: the windows themselves.
void TestReconnectBackoff::windowDoublesUpToTheCap()
{
    QFETCH(int, capMs);
    QFETCH(QList<int>, waitsMs);
    ReconnectBackoff backoff(milliseconds(capMs), [] { return 1.0; });
    for (const int expected : waitsMs)
        QCOMPARE(backoff.nextWait().count(), expected);
    // Long after the cap, nothing overflows.
    for (int i = 0; i < 100; ++i)
        backoff.nextWait();
    // The row with a 10 ms cap still expects 1000 here, hence the max.
    QCOMPARE(backoff.nextWait().count(), std::max(capMs, 1000));
}

void TestReconnectBackoff::waitSpansTheWholeWindow_data()
{
    QTest::addColumn<double>("draw");
    QTest::addColumn<QList<int>>("waitsMs");
    QTest::newRow("bottom: at once") << 0.0 << QList<int>{0, 0, 0, 0};
    // Half of the windows 1000, 2000, 4000 and 8000.
    QTest::newRow("middle") << 0.5 << QList<int>{500, 1000, 2000, 4000};
    QTest::newRow("a draw out of range is clamped") << 7.0 << QList<int>{1000, 2000, 4000, 8000};
    QTest::newRow("a negative draw is clamped") << -1.0 << QList<int>{0, 0, 0, 0};
}

void TestReconnectBackoff::waitSpansTheWholeWindow()
{
    QFETCH(double, draw);
    QFETCH(QList<int>, waitsMs);
    ReconnectBackoff backoff(milliseconds(30'000), [draw] { return draw; });
    for (const int expected : waitsMs)
        QCOMPARE(backoff.nextWait().count(), expected);
}

void TestReconnectBackoff::connectionThatStayedUpStartsOver()
{
    ReconnectBackoff backoff(milliseconds(30'000), [] { return 1.0; });
    // The waits run 1, 2, 4, 8 and 16 s, then 30 s as 32 s exceeds the cap: six calls reach it.
    for (int i = 0; i < 6; ++i)
        backoff.nextWait();
    QCOMPARE(backoff.window().count(), 30'000);
    backoff.reset();
    QCOMPARE(backoff.nextWait().count(), 1000);
    QCOMPARE(backoff.nextWait().count(), 2000);
}

// Without a source of its own, each client draws its own waits: a fleet that lost its broker at
// one moment does not come back in step.
void TestReconnectBackoff::drawsDifferFromOneClientToTheNext()
{
    QList<qint64> first;
    QList<qint64> second;
    for (int client = 0; client < 2; ++client) {
        ReconnectBackoff backoff(milliseconds(30'000));
        for (int i = 0; i < 8; ++i) {
            const qint64 wait = backoff.nextWait().count();
            // The bound follows the window: 1000 ms for the first wait, 16'000 for the fifth, then
            // 30'000.
            QVERIFY(wait >= 0 && wait <= std::min<qint64>(30'000, 1000LL << i));
            (client == 0 ? first : second).append(wait);
        }
    }
    // Whole sequences are compared, so a single wait that happens to match does not fail the test.
    QVERIFY(first != second);
}

QTEST_GUILESS_MAIN(TestReconnectBackoff)
#include "tst_reconnectbackoff.moc"
