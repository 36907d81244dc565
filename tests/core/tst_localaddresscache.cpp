#include "base/ipv4addresses.h"
#include "base/localaddresscache.h"
#include "base/localroad.h"
#include "base/macbytes.h"
#include "base/packetoutlet.h"
#include "magicpackets.h"
#include "netns.h"

#include <algorithm>
#include <poll.h>
#include <QTest>

namespace {

QList<QByteArray> toList(const std::vector<std::string>& addresses)
{
    QList<QByteArray> list;
    for (const std::string& address : addresses)
        list.append(QByteArray::fromStdString(address));
    return list;
}

/// The sources of the datagrams that come within the time, sorted.
QList<QByteArray> sourcesWithin(UdpReceiver& receiver, int ms)
{
    QList<QByteArray> sources;
    while (const std::optional<Datagram> datagram = receiver.receive(ms)) {
        if (datagram->data == expectedMagicPacket("0123456789AF"))
            sources.append(datagram->source);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

} // namespace

// The cache of local addresses that the box reads at each order, against what the system lists
// after each change, in namespaces of the test's own.
class TestLocalAddressCache : public QObject
{
    Q_OBJECT
private slots:
    void followsTheKernel_data();
    void followsTheKernel();
    void outletSendsFromTheAddressesOfTheMoment();
};

void TestLocalAddressCache::followsTheKernel_data()
{
    // Changes to the sender's side of the pair (see NetnsPair): "ip -n <sender>" and these.
    QTest::addColumn<QList<QStringList>>("changes");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QList<QByteArray> atStart = NetnsPair::senderAddresses();
    QTest::newRow("as at the start: down and loopback left out") << QList<QStringList>{} << atStart;
    QTest::newRow("address added beside another")
        << QList<QStringList>{{"addr", "add", "192.0.2.3/24", "dev", "wsa0"}}
        << QList<QByteArray>{"192.0.2.1", "192.0.2.3", "198.51.100.1"};
    QTest::newRow("address removed")
        << QList<QStringList>{{"addr", "del", "198.51.100.1/24", "dev", "wsa1"}}
        << QList<QByteArray>{"192.0.2.1"};
    QTest::newRow("added and removed again")
        << QList<QStringList>{{"addr", "add", "192.0.2.3/24", "dev", "wsa0"},
                              {"addr", "del", "192.0.2.3/24", "dev", "wsa0"}}
        << atStart;
    QTest::newRow("same address with a second prefix, first removed")
        << QList<QStringList>{{"addr", "add", "192.0.2.1/32", "dev", "wsa0"},
                              {"addr", "del", "192.0.2.1/24", "dev", "wsa0"}}
        << atStart;
    QTest::newRow("interface brought up")
        << QList<QStringList>{{"link", "set", "wsa2", "up"}}
        << QList<QByteArray>{"192.0.2.1", "198.51.100.1", "203.0.113.1"};
    QTest::newRow("interface taken down")
        << QList<QStringList>{{"link", "set", "wsa0", "down"}} << QList<QByteArray>{"198.51.100.1"};
    QTest::newRow("interface deleted")
        << QList<QStringList>{{"link", "del", "wsa1"}} << QList<QByteArray>{"192.0.2.1"};
    QTest::newRow("loopback given an address")
        << QList<QStringList>{{"addr", "add", "127.0.0.2/8", "dev", "lo"}} << atStart;
}

void TestLocalAddressCache::followsTheKernel()
{
    QFETCH(QList<QStringList>, changes);
    QFETCH(QList<QByteArray>, expected);
    ORBECK_NETNS_PAIR(netns);

    // The cache's sockets belong to the namespace they are made in: everything runs inside.
    LocalAddressCache cache;
    int error = 0;
    bool opened = false;
    QVERIFY(runInNetns(netns.sender(), [&] { opened = cache.open(error); }));
    QVERIFY2(opened, strerror(error));
    QCOMPARE(toList(cache.addresses()), NetnsPair::senderAddresses());

    for (const QStringList& change : changes) {
        QString failure;
        QVERIFY2(runIp(QStringList{"-n", netns.sender()} + change, &failure), qPrintable(failure));
    }
    if (!changes.isEmpty()) {
        // The kernel queues its events before ip returns; the wait is only an upper bound.
        pollfd events{cache.fd(), POLLIN, 0};
        QCOMPARE(::poll(&events, 1, 10'000), 1);
    }
    QList<QByteArray> system;
    QVERIFY(runInNetns(netns.sender(), [&] {
        cache.readEvents();
        system = toList(upIPv4Addresses());
    }));
    QCOMPARE(toList(cache.addresses()), expected);
    QCOMPARE(system, expected);
}

// The outlet keeps a socket for each address: one whose address went and came back, or went for
// good, must not leave packets unsent or sent from nowhere.
void TestLocalAddressCache::outletSendsFromTheAddressesOfTheMoment()
{
    ORBECK_NETNS_PAIR(netns);
    const std::unique_ptr<UdpReceiver> receiver = UdpReceiver::openIn(netns.receiver(), 9);
    QVERIFY(receiver);
    LocalAddressCache cache;
    CachedAddressOutlet outlet(cache, SendDiagnostics{nullptr, nullptr});
    const MacAddress mac = *parseMacText("01-23-45-67-89-AF", MacSpelling::LooseHyphens);
    const auto sendAll = [&] {
        QVERIFY(runInNetns(netns.sender(), [&] {
            for (const SourceSend& one : sendFromEverySource(outlet, mac))
                QCOMPARE(one.outcome, SendOutcome::Sent);
        }));
    };
    int error = 0;
    QVERIFY(runInNetns(netns.sender(), [&] { QVERIFY(cache.open(error)); }));

    const QList<QByteArray> both = NetnsPair::senderAddresses();
    const QStringList second{"198.51.100.1/24", "dev", "wsa1"};
    const QStringList addressOfSender{"-n", netns.sender(), "addr"};
    for (int round = 0; round < 2; ++round) {
        sendAll();
        QCOMPARE(sourcesWithin(*receiver, 500), both);
    }
    QVERIFY(runIp(addressOfSender + QStringList{"del"} + second));
    sendAll();
    QCOMPARE(sourcesWithin(*receiver, 500), QList<QByteArray>{"192.0.2.1"});
    QVERIFY(runIp(addressOfSender + QStringList{"add"} + second));
    sendAll();
    QCOMPARE(sourcesWithin(*receiver, 500), both);
    // Gone and back between two sends, unseen by the list in between.
    QVERIFY(runIp(addressOfSender + QStringList{"del"} + second));
    QVERIFY(runIp(addressOfSender + QStringList{"add"} + second));
    sendAll();
    QCOMPARE(sourcesWithin(*receiver, 500), both);
}

QTEST_GUILESS_MAIN(TestLocalAddressCache)
#include "tst_localaddresscache.moc"
