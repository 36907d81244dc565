/*
 * Tests the pure and the timed parts of a network scan without needing a real network. The sweep
 * targets and the neighbour table are worked out from fixed input, and dottedAddresses turns
 * results into text that compares and prints well. The tests of the host names and of the probes
 * measure elapsed time, so their limits leave slack for a busy machine. Both also involve a second
 * thread that has to be finished before the test goes on.
 */
#include "core/net/hostnames.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"
#include "core/net/sweep.h"

#include <QTest>
#include <thread>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<LocalSubnet>)

namespace {

// The texts passed in must be readable addresses, since the optional is dereferenced unchecked.
LocalSubnet localSubnet(const char* local, int prefixLength)
{
    return {"eth0", *readIPv4(local), prefixLength};
}

// Keeps the order of the list, which the checks of the first and last target rely on.
QList<QByteArray> dottedAddresses(const QList<IPv4>& addresses)
{
    QList<QByteArray> dotted;
    for (const IPv4 address : addresses)
        dotted.append(dottedIPv4(address));
    return dotted;
}

} // namespace

// What a sweep may send to, the neighbour table's /proc form, and the bounds on time that keep a
// scan short whatever the network and the resolver do.
class TestNetBasics : public QObject
{
    Q_OBJECT
private slots:
    void sweepTargets_data();
    void sweepTargets();
    void procNetArp();
    void hostNamesWithinBound();
    void probesArePaced();
};

void TestNetBasics::sweepTargets_data()
{
    QTest::addColumn<QList<LocalSubnet>>("subnets");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    // 256 addresses less network, broadcast and self leave 253. Self is .7, so the first target is
    // still .1.
    QTest::newRow("/24 without network, broadcast and self")
        << QList<LocalSubnet>{localSubnet("192.0.2.7", 24)} << 253 << QByteArray("192.0.2.1")
        << QByteArray("192.0.2.254");
    // 1024 − 2 − 1 = 1021. Self is the first host here, so the targets start at .100.2 and run
    // through to .103.254.
    QTest::newRow("/22 is the largest swept")
        << QList<LocalSubnet>{localSubnet("198.51.100.1", 22)} << 1021 << QByteArray("198.51.100.2")
        << QByteArray("198.51.103.254");
    // A subnet beyond the limit gives no targets at all; it isn't cut down to its first /22.
    QTest::newRow("/21 is left out whole")
        << QList<LocalSubnet>{localSubnet("198.18.0.1", 21)} << 0 << QByteArray() << QByteArray();
    // A /31 has no network or broadcast address to leave out: of .0 and .1, self is .0 and .1
    // remains.
    QTest::newRow("/31 has two hosts, one of them self")
        << QList<LocalSubnet>{localSubnet("192.0.2.0", 31)} << 1 << QByteArray("192.0.2.1")
        << QByteArray("192.0.2.1");
    QTest::newRow("/32 has nobody else")
        << QList<LocalSubnet>{localSubnet("192.0.2.9", 32)} << 0 << QByteArray() << QByteArray();
    // 256 − 2 − 2 = 252: the second subnet adds no target of its own, and its address is taken out
    // of the first one's.
    QTest::newRow("two addresses on one subnet: each target once, neither self")
        << QList<LocalSubnet>{localSubnet("192.0.2.1", 24), localSubnet("192.0.2.2", 24)} << 252
        << QByteArray("192.0.2.3") << QByteArray("192.0.2.254");
    // The /30 holds four addresses; less network, broadcast and self that leaves 203.0.113.2.
    QTest::newRow("large beside small: only the small")
        << QList<LocalSubnet>{localSubnet("198.18.0.1", 15), localSubnet("203.0.113.1", 30)} << 1
        << QByteArray("203.0.113.2") << QByteArray("203.0.113.2");
}

void TestNetBasics::sweepTargets()
{
    QFETCH(QList<LocalSubnet>, subnets);
    QFETCH(int, count);
    const QList<QByteArray> targets = dottedAddresses(::sweepTargets(subnets));
    QCOMPARE(targets.size(), count);
    // An empty list has no first or last element to ask for.
    if (count > 0) {
        QTEST(targets.constFirst(), "first");
        QTEST(targets.constLast(), "last");
    }
    for (const IPv4 target : ::sweepTargets(subnets))
        QVERIFY(inLocalSubnet(subnets, target));
}

void TestNetBasics::procNetArp()
{
    // Of the five lines after the header two survive. Dropped are the one with flags 0x0 and a
    // zero MAC, the one without columns, and the one whose MAC can't be read.
    const QByteArray text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.0.2.2        0x1         0x2         02:aa:bb:cc:dd:ee     *        lo\n"
        "192.0.2.3        0x1         0x0         00:00:00:00:00:00     *        lo\n"
        "192.0.2.4        0x1         0x6         02:11:22:33:44:55     *        lo\n"
        "garbage\n"
        "192.0.2.5        0x1         0x2         not-a-mac             *        lo\n";
    const QList<Neighbour> table = parseProcNetArp(text);
    QCOMPARE(table.size(), 2);
    QCOMPARE(dottedIPv4(table[0].address), "192.0.2.2");
    QVERIFY((table[0].mac == MacAddress{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE}));
    // This form gives no time of confirmation, so an entry with flags 0x2 is taken as Stale and
    // confirmedAgo stays empty. With 0x6 the entry is Permanent.
    QCOMPARE(table[0].state, NeighbourState::Stale);
    QVERIFY(!table[0].confirmedAgo);
    QCOMPARE(dottedIPv4(table[1].address), "192.0.2.4");
    QCOMPARE(table[1].state, NeighbourState::Permanent);
}

// A resolver that hangs must not hold the scan: the names that came in time are kept.
void TestNetBasics::hostNamesWithinBound()
{
    const IPv4 quick = *readIPv4("192.0.2.10");
    const IPv4 hung = *readIPv4("192.0.2.11");
    const IPv4 nameless = *readIPv4("192.0.2.12");
    // Captures by value, so a call still asleep after the bound holds its own copies and not
    // references into this function.
    const auto lookup = [=](IPv4 address) -> QString {
        if (address == hung) {
            std::this_thread::sleep_for(1500ms);
            return "late";
        }
        return address == quick ? "quick.example" : QString();
    };
    const auto start = std::chrono::steady_clock::now();
    const QHash<IPv4, QString> names = lookUpHostNames({quick, hung, nameless}, 300ms, lookup);
    // 1200 ms lies between the bound of 300 ms and the sleep of 1500 ms: waiting for the hung
    // lookup would fail, a slow machine would not.
    QVERIFY(std::chrono::steady_clock::now() - start < 1200ms);
    // The hung address is missing because it was late, the nameless one because an empty name is
    // not entered.
    QCOMPARE(names.size(), 1);
    QCOMPARE(names.value(quick), "quick.example");
    // The abandoned lookup ends by itself; give it the time before the process does.
    std::this_thread::sleep_for(1500ms);
}

// No more than the pace allows in any second, and a stop ends the sweep between two probes.
void TestNetBasics::probesArePaced()
{
    QList<IPv4> targets;
    for (int i = 1; i <= 60; ++i)
        targets.append(*readIPv4("127.0.0.1") + IPv4(i));
    SweepOptions options;
    options.probesPerSecond = 200;
    options.port = 9;
    const auto start = std::chrono::steady_clock::now();
    int lastReport = -1;
    QCOMPARE(sendProbes(targets, options, [&](int sent, int) { lastReport = sent; }), 60);
    // At 200 probes a second they are 5 ms apart, and sixty probes have 59 gaps: at least 295 ms.
    QVERIFY(std::chrono::steady_clock::now() - start >= 59 * 5ms);
    QCOMPARE(lastReport, 60);

    std::stop_source stop;
    int sent = 0;
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    // At 100 a second a probe goes out about every 10 ms, so the stop after 50 ms leaves around
    // five sent. The limit of 20 allows for a thread that wakes late and is still far below the
    // sixty targets.
    options.probesPerSecond = 100;
    sent = sendProbes(targets, options, {}, stop.get_token());
    // Joined before the check: a failing QVERIFY2 returns at once, and destroying a thread that is
    // still joinable ends the process.
    stopper.join();
    QVERIFY2(sent > 0 && sent < 20, qPrintable(QString::number(sent)));
}

QTEST_GUILESS_MAIN(TestNetBasics)
#include "tst_netbasics.moc"
