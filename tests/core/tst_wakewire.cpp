#include "base/packetipv6.h"
#include "base/socketholder.h"
#include "clirunner.h"
#include "core/wake/poweron.h"
#include "fakenetwork.h"
#include "netns.h"
#include "netnsprocess.h"
#include "tempstore.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <sys/socket.h>
#include <unistd.h>

// What each stored delivery option puts on the wire, read back by tshark's own Wake-on-LAN
// dissector in the namespace the packet reaches: orbeck-cli wakes the stored computer by name,
// with no flag, as a script or the window would.

namespace {

const QByteArray kMac = "00:11:22:33:44:55";
// tshark's fields, one line a packet. The password is read from the dissector's summary ("...,
// password a1:b2:c3:d4:e5:f6" or "..., password 192.168.1.10"), which spells it as etherwake
// takes it; this tshark prints the wol.passwd field itself garbled.
// An IPv6 packet has its addresses and hop limit in the last three instead of the first three.
const QStringList kFields{"ip.src",  "ip.dst",       "ip.ttl",   "udp.dstport", "udp.length",
                          "wol.mac", "_ws.col.Info", "ipv6.src", "ipv6.dst",    "ipv6.hlim"};

constexpr quint16 kProbePort = 9999;

// To a dotted IPv4 address, or to an IPv6 one ("fe80::7%eth0" with its scope).
void sendProbe(const QByteArray& address)
{
    if (address.contains(':')) {
        const std::optional<sockaddr_in6> to = makeIPv6Address(address.constData(), kProbePort);
        const SocketHolder sock(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (to && sock.get() >= 0)
            ::sendto(sock.get(), "probe", 5, 0, reinterpret_cast<const sockaddr*>(&*to),
                     sizeof *to);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kProbePort);
    if (fd >= 0 && ::inet_pton(AF_INET, address.constData(), &to.sin_addr) == 1)
        ::sendto(fd, "probe", 5, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (fd >= 0)
        ::close(fd);
}

struct WireLine
{
    QByteArray source, destination, ttl, port, udpLength, mac, password;
};

// tshark in netns on interface, reading what the Wake-on-LAN dissector makes of each packet.
class WolCapture
{
public:
    WolCapture(const QString& netns, const QString& interface)
        : m_tshark(netns, QStringLiteral("tshark"), arguments(interface))
    {}

    /// True once the capture sees what comes in: tshark says it captures a moment before it does,
    /// so probes go from the sender's namespace to the address until one shows.
    bool ready(const QString& fromNetns, const QByteArray& address)
    {
        if (!m_tshark.waitForOutput("Capturing on", 60'000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60'000) {
            runInNetns(fromNetns, [&] { sendProbe(address); });
            if (m_tshark.waitForOutput("\t" + QByteArray::number(kProbePort) + "\t", 500))
                return true;
        }
        return false;
    }
    /// What tshark wrote, for a failure's message.
    QByteArray output() { return m_tshark.output(); }

    /// The first packet the dissector took for a magic packet, waiting up to timeoutMs.
    std::optional<WireLine> first(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            for (const QByteArray& line : m_tshark.output().split('\n')) {
                const QList<QByteArray> fields = line.split('\t');
                // Probes are no magic packets: no MAC.
                if (fields.size() != kFields.size() || fields[5].isEmpty())
                    continue;
                const QByteArray info = fields[6].trimmed();
                const qsizetype password = info.indexOf("password ");
                const int ip = fields[0].isEmpty() ? 7 : 0;
                return WireLine{fields[ip],
                                fields[ip + 1],
                                fields[ip + 2],
                                fields[3],
                                fields[4],
                                fields[5],
                                password < 0 ? QByteArray() : info.mid(password + 9)};
            }
            QTest::qWait(100);
        }
        return std::nullopt;
    }

private:
    static QStringList arguments(const QString& interface)
    {
        QStringList list{"-n",  "-l", "-i",     interface, "-f",
                         "udp", "-T", "fields", "-E",      "occurrence=f"};
        for (const QString& field : kFields)
            list << "-e" << field;
        return list;
    }

    NetnsProcess m_tshark;
};

QByteArray storeWith(const QByteArray& options)
{
    return "[ComputerList]\nComputerCount=1\nComputer1=PC,00-11-22-33-44-55,\n"
           "[ComputerOptions]\nPC=" +
           options + "\n";
}

// orbeck-cli, in netns, wakes the one computer of a store with these options, as a script would;
// then the first magic packet the capture sees. Nothing, with why, when the run fails or no
// packet shows.
std::optional<WireLine> wakeSeen(WolCapture& capture, const QString& netns,
                                 const QByteArray& options, const QStringList& flags, QString& why)
{
    const CliHome home(storeWith(options));
    const CliRun run = home.run(QStringList{"wake"} + flags + QStringList{"PC"}, netns);
    if (run.exitCode != 0) {
        why = run.err;
        return std::nullopt;
    }
    std::optional<WireLine> seen = capture.first(30'000);
    if (!seen)
        why = "no magic packet reached the receiver; orbeck-cli said: " + run.out + run.err +
              "\ntshark: " + QString::fromLatin1(capture.output());
    return seen;
}

} // namespace

class TestWakeWire : public QObject
{
    Q_OBJECT
private slots:
    void onTheLink_data();
    void onTheLink();
    void unicastThroughARouter();
    void overIPv6_data();
    void overIPv6();
    void allNodesFromTheSetting_data();
    void allNodesFromTheSetting();
    void readmeIPv6LinesRunAsWritten();
};

void TestWakeWire::onTheLink_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<QByteArray>("udpLength"); // 8 bytes of header, then the packet
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("directed broadcast, own port")
        << QByteArray("192.0.2.255,40009,") << QStringList() << QByteArray("192.0.2.255")
        << QByteArray("40009") << QByteArray("110") << QByteArray();
    QTest::newRow("--port wins over the stored port, the stored destination stays")
        << QByteArray("192.0.2.255,40009,") << QStringList{"--port", "40007"}
        << QByteArray("192.0.2.255") << QByteArray("40007") << QByteArray("110") << QByteArray();
    QTest::newRow("SecureOn, six bytes: 108")
        << QByteArray("192.0.2.255,,a1-b2-c3-d4-e5-f6") << QStringList()
        << QByteArray("192.0.2.255") << QByteArray("9") << QByteArray("116")
        << QByteArray("a1:b2:c3:d4:e5:f6");
    QTest::newRow("SecureOn, four bytes: 106")
        << QByteArray("192.0.2.255,,192.168.1.10") << QStringList() << QByteArray("192.0.2.255")
        << QByteArray("9") << QByteArray("114") << QByteArray("192.168.1.10");
}

void TestWakeWire::onTheLink()
{
    QFETCH(QByteArray, options);
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, port);
    QFETCH(QByteArray, udpLength);
    QFETCH(QByteArray, password);
    ORBECK_NETNS_PAIR(pair);
    // Only the first link, so that one packet arrives.
    QVERIFY(pair.change({"-n", pair.sender(), "link", "set", "wsa1", "down"}));
    WolCapture capture(pair.receiver(), QStringLiteral("wrb0"));
    QVERIFY2(capture.ready(pair.sender(), "192.0.2.2"), capture.output().constData());

    QString why;
    const std::optional<WireLine> seen = wakeSeen(capture, pair.sender(), options, flags, why);
    QVERIFY2(seen, qPrintable(why));
    QCOMPARE(seen->source, QByteArray("192.0.2.1"));
    QCOMPARE(seen->destination, destination);
    QCOMPARE(seen->port, port);
    QCOMPARE(seen->udpLength, udpLength);
    QCOMPARE(seen->mac, QByteArray("00:11:22:33:44:55"));
    QCOMPARE(seen->password, password);
}

void TestWakeWire::unicastThroughARouter()
{
    ORBECK_SKIP_WITHOUT_NETNS();
    // home 10.1.0.1 -- 10.1.0.254 router 10.2.0.254 -- 10.2.0.7 far
    NetnsGroup group(QStringLiteral("orbeck-wire-%1-").arg(::getpid()), {"home", "router", "far"});
    QVERIFY2(group.link({"home", "wh0", "10.1.0.1/24", "router", "wr0", "10.1.0.254/24", true}),
             qPrintable(group.error()));
    QVERIFY2(group.link({"router", "wr1", "10.2.0.254/24", "far", "wf0", "10.2.0.7/24", true}),
             qPrintable(group.error()));
    QString error;
    QVERIFY2(
        runIp({"-n", group.name("home"), "route", "add", "default", "via", "10.1.0.254"}, &error),
        qPrintable(error));
    QVERIFY2(
        runIp({"-n", group.name("far"), "route", "add", "default", "via", "10.2.0.254"}, &error),
        qPrintable(error));
    QVERIFY2(
        runIp({"netns", "exec", group.name("router"), "sysctl", "-qw", "net.ipv4.ip_forward=1"},
              &error),
        qPrintable(error));
    WolCapture capture(group.name("far"), QStringLiteral("wf0"));
    QVERIFY2(capture.ready(group.name("home"), "10.2.0.7"), capture.output().constData());

    QString why;
    const std::optional<WireLine> seen =
        wakeSeen(capture, group.name("home"), "10.2.0.7,,", {}, why);
    QVERIFY2(seen, qPrintable(why));
    QCOMPARE(seen->source, QByteArray("10.1.0.1"));
    QCOMPARE(seen->destination, QByteArray("10.2.0.7"));
    // One hop less than it left with: it came through the router.
    QCOMPARE(seen->ttl, QByteArray("63"));
    QCOMPARE(seen->port, QByteArray("9"));
    QCOMPARE(seen->udpLength, QByteArray("110"));
    QCOMPARE(seen->mac, QByteArray("00:11:22:33:44:55"));
}

namespace {

// Two namespaces joined by one veth pair that has IPv6 alone, no IPv4 address on either end:
//
//   sender eth0  2001:db8::1/64 fe80::1/64  --  2001:db8::7/64 fe80::7/64  wr6 receiver
//
// The link-local addresses are set, not made from the MACs, and no address waits for duplicate
// address detection, so all are usable at once. The sender's end has the name and the receiver
// the addresses of the README's examples.
class IPv6OnlyPair final
{
public:
    IPv6OnlyPair()
        : m_group(QStringLiteral("orbeck-wire6-%1-").arg(::getpid()), {"sender", "receiver"})
    {
        for (const QString& role : {QStringLiteral("sender"), QStringLiteral("receiver")}) {
            if (!run({"netns", "exec", m_group.name(role), "sysctl", "-qw",
                      "net.ipv6.conf.default.addr_gen_mode=1",
                      "net.ipv6.conf.default.accept_dad=0"}))
                return;
        }
        if (!run({"link", "add", "eth0", "netns", sender(), "type", "veth", "peer", "name", "wr6",
                  "netns", receiver()}))
            return;
        const QList<QStringList> addresses{{sender(), "eth0", "2001:db8::1/64"},
                                           {sender(), "eth0", "fe80::1/64"},
                                           {receiver(), "wr6", "2001:db8::7/64"},
                                           {receiver(), "wr6", "fe80::7/64"}};
        for (const QStringList& one : addresses) {
            if (!run({"-n", one[0], "addr", "add", one[2], "dev", one[1], "nodad"}))
                return;
        }
        run({"-n", sender(), "link", "set", "eth0", "up"}) &&
            run({"-n", receiver(), "link", "set", "wr6", "up"});
    }
    Q_DISABLE_COPY_MOVE(IPv6OnlyPair)

    QString sender() const { return m_group.name(QStringLiteral("sender")); }
    QString receiver() const { return m_group.name(QStringLiteral("receiver")); }
    /// Empty while everything is ready; else what went wrong first.
    QString error() const { return m_group.error().isEmpty() ? m_error : m_group.error(); }

private:
    bool run(const QStringList& arguments)
    {
        if (!m_group.error().isEmpty() || !m_error.isEmpty())
            return false;
        return runIp(arguments, &m_error);
    }

    NetnsGroup m_group;
    QString m_error;
};

// The hosts file that `ip netns exec` puts in place of /etc/hosts for the programs it starts in
// one namespace of the test's own (/etc/netns/NAME/hosts), removed again with the object.
class NetnsHostsFile final
{
public:
    NetnsHostsFile(const QString& netns, const QByteArray& lines)
        : m_folder(QStringLiteral("/etc/netns/") + netns)
    {
        if (lines.isEmpty())
            return;
        QDir().mkpath(m_folder);
        QFile file(m_folder + QStringLiteral("/hosts"));
        m_ready = file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size();
    }
    ~NetnsHostsFile()
    {
        QDir(m_folder).removeRecursively();
        // Only when no other namespace has one.
        QDir().rmdir(QStringLiteral("/etc/netns"));
    }
    Q_DISABLE_COPY_MOVE(NetnsHostsFile)

    bool ready() const { return m_ready; }

private:
    QString m_folder;
    bool m_ready = true;
};

} // namespace

void TestWakeWire::overIPv6_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QByteArray>("hopLimit");
    QTest::addColumn<QByteArray>("udpLength");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("hosts"); // the sender's hosts file; empty: the machine's
    const QByteArray none;
    QTest::newRow("unicast to the global address")
        << QByteArray("2001:db8::7,,") << QStringList() << QByteArray("2001:db8::1")
        << QByteArray("2001:db8::7") << QByteArray("64") << QByteArray("110") << none << none;
    QTest::newRow("link-local unicast through its interface")
        << QByteArray("fe80::7%eth0,,") << QStringList() << QByteArray("fe80::1")
        << QByteArray("fe80::7") << QByteArray("64") << QByteArray("110") << none << none;
    QTest::newRow("--to wins over the stored destination")
        << QByteArray("192.0.2.255,,") << QStringList{"--to", "2001:db8::7"}
        << QByteArray("2001:db8::1") << QByteArray("2001:db8::7") << QByteArray("64")
        << QByteArray("110") << none << none;
    QTest::newRow("--ipv6: all nodes of the link, one hop")
        << QByteArray(",,") << QStringList{"--ipv6"} << QByteArray("fe80::1")
        << QByteArray("ff02::1") << QByteArray("1") << QByteArray("110") << none << none;
    QTest::newRow("SecureOn over IPv6: 108")
        << QByteArray("2001:db8::7,,a1-b2-c3-d4-e5-f6") << QStringList()
        << QByteArray("2001:db8::1") << QByteArray("2001:db8::7") << QByteArray("64")
        << QByteArray("116") << QByteArray("a1:b2:c3:d4:e5:f6") << none;
    QTest::newRow("a host name with an IPv6 address alone")
        << QByteArray("nas6.test,,") << QStringList() << QByteArray("2001:db8::1")
        << QByteArray("2001:db8::7") << QByteArray("64") << QByteArray("110") << none
        << QByteArray("127.0.0.1 localhost\n2001:db8::7 nas6.test\n");
}

void TestWakeWire::overIPv6()
{
    QFETCH(QByteArray, options);
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, destination);
    QFETCH(QByteArray, hopLimit);
    QFETCH(QByteArray, udpLength);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, hosts);
    ORBECK_SKIP_WITHOUT_NETNS();
    const IPv6OnlyPair pair;
    QVERIFY2(pair.error().isEmpty(), qPrintable(pair.error()));
    const NetnsHostsFile hostsFile(pair.sender(), hosts);
    QVERIFY(hostsFile.ready());
    WolCapture capture(pair.receiver(), QStringLiteral("wr6"));
    QVERIFY2(capture.ready(pair.sender(), "2001:db8::7"), capture.output().constData());

    QString why;
    const std::optional<WireLine> seen = wakeSeen(capture, pair.sender(), options, flags, why);
    QVERIFY2(seen, qPrintable(why));
    QCOMPARE(seen->source, source);
    QCOMPARE(seen->destination, destination);
    QCOMPARE(seen->ttl, hopLimit);
    QCOMPARE(seen->port, QByteArray("9"));
    QCOMPARE(seen->udpLength, udpLength);
    QCOMPARE(seen->mac, QByteArray("00:11:22:33:44:55"));
    QCOMPARE(seen->password, password);
}

void TestWakeWire::allNodesFromTheSetting_data()
{
    QTest::addColumn<QString>("cliTarget"); // empty: the window's power-on flow
    QTest::newRow("the window's press: the power-on flow") << QString();
    QTest::newRow("orbeck-cli wake by name") << QStringLiteral("PC");
    // Such a line is sent without loading the full program, unless the store says more.
    QTest::newRow("orbeck-cli wake by MAC") << QStringLiteral("00:11:22:33:44:55");
}

void TestWakeWire::allNodesFromTheSetting()
{
    QFETCH(QString, cliTarget);
    // The setting alone, no flag.
    ORBECK_SKIP_WITHOUT_NETNS();
    const IPv6OnlyPair pair;
    QVERIFY2(pair.error().isEmpty(), qPrintable(pair.error()));
    WolCapture capture(pair.receiver(), QStringLiteral("wr6"));
    QVERIFY2(capture.ready(pair.sender(), "2001:db8::7"), capture.output().constData());

    const QByteArray storeText =
        "[ComputerList]\nComputerCount=1\nComputer1=PC,00-11-22-33-44-55,\n"
        "[Settings]\nWakeIPv6=1\n";
    if (cliTarget.isEmpty()) {
        TempStore store(storeText);
        NetnsPacketSender sender(pair.sender());
        Journal journal;
        FakeHttpPoster poster(journal);
        const PowerOnOutcome outcome =
            PowerOnFlow(sender, poster).powerOn(store.store(), QStringLiteral("PC"));
        QCOMPARE(outcome.result, PowerOnResult::PacketsSent);
        QCOMPARE(outcome.sent.size(), 1);
        QCOMPARE(outcome.sent.first().localAddress, QByteArray("eth0"));
    } else {
        const CliHome home(storeText);
        const CliRun run = home.run({"wake", cliTarget}, pair.sender());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains("eth0"), qPrintable(run.out));
    }

    const std::optional<WireLine> seen = capture.first(30'000);
    QVERIFY2(seen,
             (QByteArray("no magic packet reached the receiver: ") + capture.output()).constData());
    QCOMPARE(seen->source, QByteArray("fe80::1"));
    QCOMPARE(seen->destination, QByteArray("ff02::1"));
    QCOMPARE(seen->ttl, QByteArray("1"));
    QCOMPARE(seen->mac, QByteArray("00:11:22:33:44:55"));
}

// The README's IPv6 wake lines, run as written on the IPv6-only pair, each reach the receiver.
void TestWakeWire::readmeIPv6LinesRunAsWritten()
{
    ORBECK_SKIP_WITHOUT_NETNS();
    QFile readme(ORBECK_README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    static const QRegularExpression line(R"(^orbeck-cli (wake (?:--to (\S+)|--ipv6) NAS)\b)",
                                         QRegularExpression::MultilineOption);
    QList<QRegularExpressionMatch> lines;
    for (auto it = line.globalMatch(QString::fromUtf8(readme.readAll())); it.hasNext();)
        lines.append(it.next());
    QCOMPARE(lines.size(), 3);
    for (const QRegularExpressionMatch& match : std::as_const(lines)) {
        const IPv6OnlyPair pair;
        QVERIFY2(pair.error().isEmpty(), qPrintable(pair.error()));
        WolCapture capture(pair.receiver(), QStringLiteral("wr6"));
        QVERIFY2(capture.ready(pair.sender(), "2001:db8::7"), capture.output().constData());
        const CliHome home("[ComputerList]\nComputerCount=1\nComputer1=NAS,00-11-22-33-44-55,\n");
        const CliRun run = home.run(match.captured(1).split(u' '), pair.sender());
        QVERIFY2(run.exitCode == 0, qPrintable(match.captured(1) + ": " + run.err));
        const std::optional<WireLine> seen = capture.first(30'000);
        QVERIFY2(seen, qPrintable(match.captured(1) +
                                  ": nothing reached the receiver; it said: " + run.out + run.err +
                                  "\ntshark: " + QString::fromLatin1(capture.output())));
        const QString to = match.captured(2).section(u'%', 0, 0);
        QCOMPARE(seen->destination, (to.isEmpty() ? QStringLiteral("ff02::1") : to).toLatin1());
        QCOMPARE(seen->mac, QByteArray("00:11:22:33:44:55"));
    }
}

QTEST_GUILESS_MAIN(TestWakeWire)
#include "tst_wakewire.moc"
