#include "mqtt/readbackcheck.h"

#include <mutex>
#include <QList>
#include <QTest>

// After each connection the relay and the box send checks and wait for them to come back: the
// ones still away at the end of the wait are reported, once, and only those of the latest round.
class TestReadBackCheck : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheChecksStillAwayAreReported_data();
    void onlyTheChecksStillAwayAreReported();
    void aNewRoundForgetsTheLast();
};

namespace {

constexpr std::chrono::milliseconds kWait{300};

/// What the check reported, from its own thread.
struct Reports
{
    std::mutex mutex;
    QList<QList<int>> rounds;

    ReadBackCheck::SilenceHandler handler()
    {
        return [this](const QList<int>& silent) {
            std::lock_guard lock(mutex);
            rounds.append(silent);
        };
    }
    QList<QList<int>> taken()
    {
        std::lock_guard lock(mutex);
        return rounds;
    }
};

} // namespace

void TestReadBackCheck::onlyTheChecksStillAwayAreReported_data()
{
    QTest::addColumn<QList<int>>("settled");
    QTest::addColumn<QList<QList<int>>>("reported");
    QTest::newRow("none came back") << QList<int>{} << QList<QList<int>>{{0, 1, 2}};
    QTest::newRow("one came back") << QList<int>{1} << QList<QList<int>>{{0, 2}};
    QTest::newRow("all came back") << QList<int>{2, 0, 1} << QList<QList<int>>{};
    QTest::newRow("an unknown check settles nothing")
        << QList<int>{3, -1} << QList<QList<int>>{{0, 1, 2}};
}

void TestReadBackCheck::onlyTheChecksStillAwayAreReported()
{
    QFETCH(QList<int>, settled);
    QFETCH(QList<QList<int>>, reported);
    Reports reports;
    ReadBackCheck check(kWait, reports.handler());
    check.sent(3);
    for (const int which : settled)
        check.settled(which);
    // Well past the wait, also on a loaded machine; a report comes once.
    QTest::qWait(int(kWait.count()) * 6);
    QCOMPARE(reports.taken(), reported);
}

void TestReadBackCheck::aNewRoundForgetsTheLast()
{
    Reports reports;
    ReadBackCheck check(kWait, reports.handler());
    check.sent(2);
    check.settled(0);
    // A reconnection before the wait ends: the earlier round's check 1 is no longer awaited.
    check.sent(2);
    check.settled(1);
    QTRY_COMPARE_WITH_TIMEOUT(reports.taken(), (QList<QList<int>>{{0}}), 10'000);
    QTest::qWait(int(kWait.count()) * 3);
    QCOMPARE(reports.taken(), (QList<QList<int>>{{0}}));
}

QTEST_GUILESS_MAIN(TestReadBackCheck)
#include "tst_readbackcheck.moc"
