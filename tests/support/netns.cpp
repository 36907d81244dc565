/*
 * Builds throwaway network namespaces with the ip tool and gives a test sockets inside them. A
 * socket stays in the namespace it was created in, so runInNetns opens it on a short-lived thread
 * and the descriptor is then used from the process's ordinary threads. NetnsGroup makes namespaces
 * and veth links and keeps the first error, and NetnsPair lays three fixed links on top of it.
 * SleepingHost combines a UdpReceiver with address changes on its own thread, so the pair it
 * refers to must outlive it.
 */
#include "netns.h"

#include "base/socketholder.h"
#include "magicpackets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

bool runInNetns(const QString& name, const std::function<void()>& fn)
{
    // Written by the worker and read after join(), which also keeps the captured references valid.
    // An exception that escapes fn would end the process, as nothing catches it on this thread.
    bool entered = false;
    std::thread worker([&] {
        const QByteArray path = "/run/netns/" + name.toUtf8();
        const SocketHolder netnsFile(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        if (netnsFile.get() < 0)
            return;
        // Only this thread changes namespace; it ends right after fn.
        entered = ::setns(netnsFile.get(), CLONE_NEWNET) == 0;
        if (entered)
            fn();
    });
    worker.join();
    return entered;
}

bool runIp(const QStringList& arguments, QString* error)
{
    // With explicit directories given, findExecutable does not consult PATH, so the tool is found
    // even where PATH lacks the sbin directories.
    const QString program =
        QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (program.isEmpty()) {
        if (error)
            *error = "the ip tool (iproute2) is missing";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not start or is still running
    // after 30 seconds. The exit code means something only after a normal exit, hence the order of
    // the checks.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = "ip " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

NetnsGroup::NetnsGroup(const QString& prefix, const QStringList& roles)
    : m_prefix(prefix)
{
    for (const QString& role : roles) {
        const QString ns = name(role);
        if (!ip({"netns", "add", ns}))
            return;
        // Recorded as soon as the namespace exists and before the loopback step, so the destructor
        // deletes it even if that step fails. A namespace that could not be added is not recorded.
        m_created.append(ns);
        if (!ip({"-n", ns, "link", "set", "lo", "up"}))
            return;
    }
}

NetnsGroup::~NetnsGroup()
{
    // The veth ends need no deletion of their own: they go when their namespace does, once no open
    // socket holds it.
    for (const QString& ns : m_created)
        ip({"netns", "del", ns});
}

bool NetnsGroup::link(const Link& link)
{
    // After a first failure, in the constructor or in an earlier link, nothing more is attempted
    // and error() keeps the original cause.
    if (!m_error.isEmpty())
        return false;
    const QString a = name(link.roleA);
    const QString b = name(link.roleB);
    // Both ends are made right inside their namespaces.
    if (!ip({"link", "add", link.deviceA, "netns", a, "type", "veth", "peer", "name", link.deviceB,
             "netns", b}))
        return false;
    if (!ip({"-n", a, "addr", "add", link.addressA, "dev", link.deviceA}) ||
        !ip({"-n", b, "addr", "add", link.addressB, "dev", link.deviceB}))
        return false;
    // New veth ends start down, so with up == false both keep their addresses but carry no
    // traffic.
    if (link.up && (!ip({"-n", a, "link", "set", link.deviceA, "up"}) ||
                    !ip({"-n", b, "link", "set", link.deviceB, "up"})))
        return false;
    return true;
}

bool NetnsGroup::ip(const QStringList& arguments)
{
    QString error;
    if (runIp(arguments, &error))
        return true;
    // Later failures, including those from the destructor's deletions, do not replace the first
    // message.
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool NetnsPair::change(const QStringList& arguments, QString* error) const
{
    // Failures go to the caller alone and leave error() as it was, so a test may try a change that
    // is expected to fail.
    return runIp(arguments, error);
}

std::optional<MacAddress> NetnsPair::hardwareAddress(const QString& netns, const char* interface)
{
    std::optional<MacAddress> mac;
    runInNetns(netns, [&] {
        // The socket carries no traffic. It is the handle for the ioctl, and its namespace decides
        // which interface the name refers to.
        const SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        ifreq request{};
        // The request is zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
        // terminated; a longer one would be cut.
        std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
        if (sock.get() >= 0 && ::ioctl(sock.get(), SIOCGIFHWADDR, &request) == 0) {
            MacAddress address;
            std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
            mac = address;
        }
    });
    return mac;
}

NetnsPair::NetnsPair()
    : m_group(QStringLiteral("orbeck-wake-%1-").arg(::getpid()), {"snd", "rcv"})
    , m_sender(m_group.name("snd"))
    , m_receiver(m_group.name("rcv"))
{
    const NetnsGroup::Link links[] = {
        {"snd", "wsa0", "192.0.2.1/24", "rcv", "wrb0", "192.0.2.2/24", true},
        {"snd", "wsa1", "198.51.100.1/24", "rcv", "wrb1", "198.51.100.2/24", true},
        {"snd", "wsa2", "203.0.113.1/24", "rcv", "wrb2", "203.0.113.2/24", false},
    };
    // If the group's constructor already failed, the first link() returns false at once, and the
    // copy below picks up that earlier error.
    for (const NetnsGroup::Link& link : links) {
        if (!m_group.link(link))
            break;
    }
    m_error = m_group.error();
}

NetnsPair::~NetnsPair() = default;

int connectTcpIn(const QString& netns, const QByteArray& address, quint16 port, int timeoutMs)
{
    int fd = -1;
    runInNetns(netns, [&] {
        // Non-blocking while connecting, so that poll() can bound the wait by timeoutMs instead of
        // the kernel's much longer connect time-out.
        SocketHolder sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        if (sock.get() < 0 || ::inet_pton(AF_INET, address.constData(), &peer.sin_addr) != 1)
            return;
        if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            if (errno != EINPROGRESS)
                return;
            pollfd waitFor{sock.get(), POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            // A refused connection makes the socket ready too, so readiness alone proves nothing;
            // SO_ERROR tells whether the connect succeeded.
            if (::poll(&waitFor, 1, timeoutMs) != 1 ||
                ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
                return;
        }
        // Blocking from here on: the callers read and write with time-outs of their own.
        ::fcntl(sock.get(), F_SETFL, ::fcntl(sock.get(), F_GETFL) & ~O_NONBLOCK);
        // Ownership passes to the caller, who has to close the descriptor, as waitForTcpIn does.
        fd = sock.release();
    });
    return fd;
}

bool waitForTcpIn(const QString& netns, const QByteArray& address, quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each attempt gets at most 200 ms and is followed by a 50 ms pause, so the total can run
        // somewhat past timeoutMs. With a timeoutMs of 0 no attempt is made. The listener sees a
        // connection that closes at once.
        const int fd = connectTcpIn(netns, address, port, 200);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

namespace {

// Takes address and port in host byte order. Port 0 lets the system choose, and getsockname then
// reports the real port in boundPort, which is left untouched on failure. Returns -1 on failure,
// else a descriptor the caller owns.
int openUdp(in_addr_t address, quint16 port, quint16& boundPort)
{
    SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int fd = sock.get();
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    socklen_t length = sizeof local;
    const int on = 1;
    // Tells each datagram's destination, to see a broadcast as such.
    if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    boundPort = ntohs(local.sin_port);
    return sock.release();
}

} // namespace

std::unique_ptr<UdpReceiver> UdpReceiver::openIn(const QString& netns, quint16 port)
{
    int fd = -1;
    quint16 boundPort = 0;
    // Two failures end here: the namespace could not be entered, so the lambda never ran, or the
    // socket could not be opened in it.
    if (!runInNetns(netns, [&] { fd = openUdp(INADDR_ANY, port, boundPort); }) || fd < 0)
        return nullptr;
    return std::unique_ptr<UdpReceiver>(new UdpReceiver(fd, boundPort));
}

std::unique_ptr<UdpReceiver> UdpReceiver::openOnLoopback()
{
    quint16 boundPort = 0;
    const int fd = openUdp(INADDR_LOOPBACK, 0, boundPort);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<UdpReceiver>(new UdpReceiver(fd, boundPort));
}

UdpReceiver::~UdpReceiver()
{
    ::close(m_fd);
}

std::optional<Datagram> UdpReceiver::receive(int timeoutMs)
{
    pollfd waitFor{m_fd, POLLIN, 0};
    if (::poll(&waitFor, 1, timeoutMs) != 1)
        return std::nullopt;
    // A datagram longer than 2048 bytes is cut to that length.
    char buffer[2048];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in source{};
    iovec data{buffer, sizeof buffer};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The socket itself is blocking. If the datagram poll() announced is gone by now, for instance
    // dropped for a bad checksum, MSG_DONTWAIT returns an error instead of waiting past the
    // time-out. A result of 0 is a valid empty datagram.
    const ssize_t received = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (received < 0)
        return std::nullopt;

    Datagram datagram;
    datagram.data = QByteArray(buffer, received);
    datagram.sourcePort = ntohs(source.sin_port);
    char address[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &source.sin_addr, address, sizeof address))
        datagram.source = address;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(header), sizeof info);
        if (::inet_ntop(AF_INET, &info.ipi_addr, address, sizeof address))
            datagram.destination = address;
    }
    return datagram;
}

int UdpReceiver::countWithin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    while (clock.elapsed() < ms) {
        if (receive(int(ms - clock.elapsed())))
            ++count;
    }
    return count;
}

std::unique_ptr<FrameCapture> FrameCapture::openIn(const QString& netns)
{
    int fd = -1;
    runInNetns(netns, [&] {
        // SOCK_DGRAM on a packet socket strips the link-layer header, so the offsets in take()
        // count from the start of the IP or ARP header. Non-blocking mode lets take() stop once
        // the queue is empty.
        SocketHolder sock(
            ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL)));
        // Room for a few thousand small frames between two reads.
        const int buffer = 8 << 20;
        // SO_RCVBUFFORCE may exceed the system's limit for receive buffers but needs privilege;
        // without it the capture is not opened.
        if (sock.get() >= 0 &&
            ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) == 0)
            fd = sock.release();
    });
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<FrameCapture>(new FrameCapture(fd));
}

FrameCapture::~FrameCapture()
{
    ::close(m_fd);
}

FrameCapture::Seen FrameCapture::take()
{
    Seen seen;
    const auto dotted = [](const unsigned char* p) {
        return QByteArray::number(p[0]) + '.' + QByteArray::number(p[1]) + '.' +
               QByteArray::number(p[2]) + '.' + QByteArray::number(p[3]);
    };
    unsigned char buffer[2048];
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t received =
            ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (received < 0)
            break;
        // ETH_P_ALL also delivers copies of what the namespace itself sends; those are left out.
        if (from.sll_pkttype == PACKET_OUTGOING)
            continue;
        const int protocol = ntohs(from.sll_protocol);
        // 20 bytes is the shortest IPv4 header, with the destination in bytes 16 to 19. The length
        // checks here and below keep dotted() within the received bytes.
        if (protocol == ETH_P_IP && received >= 20)
            seen.ipv4Destinations.append(dotted(buffer + 16));
        // An ARP request for IPv4 over Ethernet: operation 1, target address at byte 24.
        else if (protocol == ETH_P_ARP && received >= 28 && buffer[6] == 0 && buffer[7] == 1)
            seen.arpTargets.append(dotted(buffer + 24));
    }
    tpacket_stats stats{};
    socklen_t statsSize = sizeof stats;
    // Reading these statistics resets them in the kernel, so dropped covers the time since the
    // previous take(). If the read fails it stays 0.
    if (::getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &statsSize) == 0)
        seen.dropped = static_cast<int>(stats.tp_drops);
    return seen;
}

SleepingHost::SleepingHost(const NetnsPair& pair, std::chrono::milliseconds delay, bool wakes)
    : m_pair(pair)
    , m_delay(delay)
    , m_wakes(wakes)
{
    const std::optional<MacAddress> mac = NetnsPair::hardwareAddress(pair.receiver(), "wrb0");
    if (!mac) {
        m_error = "no hardware address for wrb0";
        return;
    }
    m_mac = *mac;
    if (!pair.change({"-n", pair.receiver(), "addr", "del", "192.0.2.2/24", "dev", "wrb0"},
                     &m_error))
        return;
    // Opened before the thread starts, so packets sent right after construction wait in the
    // socket. The wildcard bind does not depend on the address just removed.
    m_receiver = UdpReceiver::openIn(pair.receiver(), 9);
    if (!m_receiver) {
        m_error = "UDP port 9 can't be opened in the receiver";
        return;
    }
    m_thread = std::thread([this] { run(); });
}

SleepingHost::~SleepingHost()
{
    // Set before joining: run() notices it after at most one 50 ms receive or one 10 ms sleep,
    // though an ip command under way is finished first.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void SleepingHost::run()
{
    QByteArray hex;
    // Two digits per byte, padded with a zero: 0x0a gives "0a", not "a".
    for (const quint8 byte : m_mac)
        hex += QByteArray::number(byte, 16).rightJustified(2, '0');
    const QByteArray magic = expectedMagicPacket(hex);
    while (!m_stop) {
        const std::optional<Datagram> datagram = m_receiver->receive(50);
        if (!datagram || !datagram->data.contains(magic))
            continue;
        // Counted before the check below, so repeats and packets to a host that never wakes count
        // too.
        ++m_magicPackets;
        if (!m_wakes || m_awake)
            continue;
        const auto wakeAt = std::chrono::steady_clock::now() + m_delay;
        // Nothing is read during the delay. Of three packets sent together, the first starts the
        // wait and the other two stay queued, to be counted afterwards. Short sleeps keep
        // destruction quick.
        while (!m_stop && std::chrono::steady_clock::now() < wakeAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (m_stop)
            return;
        // If the address can't be added, m_awake stays false and the next magic packet starts
        // another attempt.
        if (m_pair.change(
                {"-n", m_pair.receiver(), "addr", "add", "192.0.2.2/24", "dev", "wrb0"})) {
            // Stored before m_awake, so a thread that sees awake() true also reads a valid
            // awokeAt().
            m_awokeAt = std::chrono::steady_clock::now();
            m_awake = true;
        }
    }
}
