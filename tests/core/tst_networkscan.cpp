#include "core/net/localsubnets.h"
#include "core/net/networkscan.h"
#include "core/net/onlinestatus.h"
#include "core/net/statusmemory.h"
#include "core/net/waitonline.h"
#include "core/wake/localwake.h"
#include "fakenetwork.h"
#include "netns.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// No host names: the fixture has no resolver of its own, and a query for one must not leave it.
QString noName(IPv4)
{
    return {};
}

const ScannedDevice* findDevice(const QList<ScannedDevice>& devices, const QByteArray& address)
{
    for (const ScannedDevice& device : devices) {
        if (device.address == address)
            return &device;
    }
    return nullptr;
}

// The MAC the way a user may have typed it: colons, lower case.
QString withColons(const MacAddress& mac)
{
    return formatMacAddress(mac).toLower().replace('-', ':');
}

} // namespace

// The scan, the status and the wait after a wake, run in one namespace of the fixture against
// the other.
class TestNetworkScan : public QObject
{
    Q_OBJECT
private slots:
    void scanFindsTheOtherSideAndStaysInside();
    void statusFollowsTheLink();
    void statusWithAMemorySweepsRarely();
    void waitsForTheWake_data();
    void waitsForTheWake();
};

void TestNetworkScan::scanFindsTheOtherSideAndStaysInside()
{
    ORBECK_NETNS_PAIR(pair);
    const std::optional<MacAddress> first = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    const std::optional<MacAddress> second = NetnsPair::hardwareAddress(pair.receiver(), "wrb1");
    QVERIFY(first && second);
    // A subnet too large to sweep, and a way out through the other side: a probe meant for
    // anywhere but the two small subnets would arrive there and be seen.
    QVERIFY(pair.change({"-n", pair.sender(), "addr", "add", "198.18.0.1/15", "dev", "wsa1"}));
    QVERIFY(pair.change({"-n", pair.sender(), "route", "add", "default", "via", "192.0.2.2"}));
    const std::unique_ptr<FrameCapture> capture = FrameCapture::openIn(pair.receiver());
    QVERIFY(capture);

    ScanOptions options;
    options.lookup = noName;
    ScanResult result;
    int lastDone = 0;
    int total = 0;
    const ComputerList listed{{"书房", withColons(*first), ""}};
    QVERIFY(runInNetns(pair.sender(), [&] {
        result = scanNetwork(listed, options, [&](int done, int all) {
            lastDone = done;
            total = all;
        });
    }));
    QVERIFY(result.networkUp);
    QCOMPARE(result.probesSent, 2 * 253);
    QCOMPARE(lastDone, total);

    const ScannedDevice* found = findDevice(result.devices, "192.0.2.2");
    QVERIFY(found);
    QVERIFY(found->mac == *first);
    QCOMPARE(found->listedName, "书房");
    found = findDevice(result.devices, "198.51.100.2");
    QVERIFY(found);
    QVERIFY(found->mac == *second);
    QVERIFY(!found->isListed());
    QCOMPARE(result.devices.size(), 2);

    const FrameCapture::Seen seen = capture->take();
    QCOMPARE(seen.dropped, 0);
    QVERIFY(!seen.arpTargets.isEmpty());
    const QList<LocalSubnet> inside{{"wsa0", *readIPv4("192.0.2.1"), 24},
                                    {"wsa1", *readIPv4("198.51.100.1"), 24}};
    for (const QByteArray& address : seen.ipv4Destinations + seen.arpTargets)
        QVERIFY2(inLocalSubnet(inside, *readIPv4(address)), address.constData());
    // Each address once, and the kernel asks each at most three times.
    QVERIFY(seen.ipv4Destinations.size() <= 2 * 253);
    QVERIFY(seen.arpTargets.size() <= 3 * 2 * 253);
}

void TestNetworkScan::statusFollowsTheLink()
{
    ORBECK_NETNS_PAIR(pair);
    const std::optional<MacAddress> mac = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    QVERIFY(mac);
    const ComputerList entries{
        {"up", withColons(*mac), ""},
        {"boxed", formatMacAddress(*mac), "ABC123"},
        {"unreadable", "zz", ""},
        {"absent", "02-00-5E-00-53-01", ""},
        // Texts that only begin like the live MAC: the editor marks them unreadable.
        {"seventh field", formatMacAddress(*mac) + "-FF", ""},
        {"space after", formatMacAddress(*mac) + " ", ""},
    };
    const auto check = [&](const ComputerList& list) {
        StatusReport report;
        runInNetns(pair.sender(), [&] { report = checkOnlineStatus(list); });
        return report;
    };

    StatusReport report = check(entries);
    QCOMPARE(report.statuses, (QList<OnlineStatus>{OnlineStatus::Online, OnlineStatus::Unknown,
                                                   OnlineStatus::Unknown, OnlineStatus::Offline,
                                                   OnlineStatus::Unknown, OnlineStatus::Unknown}));
    QCOMPARE(report.sweeps, 1);

    // Known to the table by now: online without another sweep.
    report = check({entries[0]});
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Online});
    QCOMPARE(report.sweeps, 0);

    // A hundred computers nobody has seen cost one sweep together.
    ComputerList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(
            {QString::number(i), QString("02-00-5E-10-00-%1").arg(i, 2, 16, QChar('0')), ""});
    report = check(hundred);
    QCOMPARE(report.sweeps, 1);
    QVERIFY(report.probesSent <= 2 * 253);
    QCOMPARE(report.statuses.count(OnlineStatus::Offline), 100);

    QVERIFY(pair.change({"-n", pair.receiver(), "link", "set", "wrb0", "down"}));
    // The kernel tells the other end that its carrier is gone a moment later.
    const auto localSubnets = [&] {
        qsizetype subnets = -1;
        runInNetns(pair.sender(), [&] { subnets = localIPv4Subnets().size(); });
        return subnets;
    };
    QTRY_COMPARE(localSubnets(), 1);
    report = check({entries[0]});
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Offline});

    // No local network left at all: nobody can tell.
    QVERIFY(pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"}));
    QTRY_COMPARE(localSubnets(), 0);
    report = check({entries[0], entries[3]});
    QCOMPARE(report.statuses, (QList<OnlineStatus>{OnlineStatus::Unknown, OnlineStatus::Unknown}));
    QCOMPARE(report.probesSent, 0);
}

// A window's checks share a memory: one sweep in the gap, and a computer the table has forgotten
// is found again with one probe at the address it had.
void TestNetworkScan::statusWithAMemorySweepsRarely()
{
    ORBECK_NETNS_PAIR(pair);
    QVERIFY(pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"}));
    const std::optional<MacAddress> mac = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    QVERIFY(mac);
    auto now = std::chrono::steady_clock::time_point{} + 24h;
    StatusMemory memory(StatusMemory::kSweepGap, [&] { return now; });
    StatusOptions options;
    options.memory = &memory;
    const auto check = [&](const ComputerList& list) {
        StatusReport report;
        runInNetns(pair.sender(), [&] { report = checkOnlineStatus(list, options); });
        return report;
    };
    const ComputerEntry up{"up", withColons(*mac), ""};
    const ComputerEntry absent{"absent", "02-00-5E-00-53-01", ""};

    // The sweep ends soon after "up" (at 192.0.2.2, among the first addresses) has answered.
    StatusReport report = check({up});
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Online});
    QCOMPARE(report.sweeps, 1);
    QVERIFY2(report.probesSent < 253 / 2, qPrintable(QString::number(report.probesSent)));

    // Within the gap nobody is swept for: what was not seen stays offline, and nothing is sent.
    now += StatusMemory::kSweepGap - 1s;
    report = check({absent});
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Offline});
    QCOMPARE(report.sweeps, 0);
    QCOMPARE(report.probesSent, 0);

    // The table forgets "up": one probe at the address remembered brings it back.
    QVERIFY(pair.change({"-n", pair.sender(), "neigh", "flush", "all"}));
    const std::unique_ptr<FrameCapture> capture = FrameCapture::openIn(pair.receiver());
    QVERIFY(capture);
    report = check({up});
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Online});
    QCOMPARE(report.sweeps, 0);
    QCOMPARE(report.probesSent, 1);
    const FrameCapture::Seen seen = capture->take();
    QCOMPARE(seen.ipv4Destinations, QList<QByteArray>{"192.0.2.2"});
    for (const QByteArray& target : seen.arpTargets)
        QCOMPARE(target, "192.0.2.2");

    // Once the gap is over, a check may sweep again: all of the subnet, as nobody answers.
    now += 1s;
    report = check({absent});
    QCOMPARE(report.sweeps, 1);
    QCOMPARE(report.probesSent, 253);
    QCOMPARE(report.statuses, QList<OnlineStatus>{OnlineStatus::Offline});
}

void TestNetworkScan::waitsForTheWake_data()
{
    QTest::addColumn<bool>("wakes");
    QTest::newRow("wakes after the delay") << true;
    QTest::newRow("ignores the packet") << false;
}

void TestNetworkScan::waitsForTheWake()
{
    QFETCH(bool, wakes);
    ORBECK_NETNS_PAIR(pair);
    constexpr auto kDelay = 2000ms;
    const SleepingHost host(pair, kDelay, wakes);
    QVERIFY2(host.error().isEmpty(), qPrintable(host.error()));

    NetnsPacketSender sender(pair.sender());
    const QList<PacketSent> sent = wakeLocally(sender, host.mac());
    QCOMPARE(sent.size(), 2);
    WaitOptions options;
    // Room for a slow start of the ip tool on a busy machine; the time-out case waits it out.
    options.limit = wakes ? 15s : 5s;
    WaitOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    QVERIFY(runInNetns(pair.sender(), [&] { outcome = waitUntilOnline(host.mac(), options); }));
    QVERIFY(host.magicPackets() >= 1);
    if (wakes) {
        QCOMPARE(outcome.result, WaitResult::Online);
        QCOMPARE(outcome.address, "192.0.2.2");
        // About the delay: not before it, and within a sweep gap and a sweep of the moment the
        // address came up.
        QTRY_VERIFY(host.awake());
        const auto upAfter =
            std::chrono::duration_cast<std::chrono::milliseconds>(host.awokeAt() - start);
        QVERIFY2(outcome.took >= kDelay - 100ms &&
                     outcome.took <= upAfter + options.sweepGap + 1500ms,
                 qPrintable(QString("took %1 ms, up after %2 ms")
                                .arg(outcome.took.count())
                                .arg(upAfter.count())));
    } else {
        QCOMPARE(outcome.result, WaitResult::TimedOut);
        QVERIFY(outcome.took >= options.limit);
        QVERIFY(!host.awake());
    }
}

QTEST_GUILESS_MAIN(TestNetworkScan)
#include "tst_networkscan.moc"
