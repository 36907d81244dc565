#include "netns.h"

#include "core/wake/socketholder.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

bool RunInNetns(const QString& name, const std::function<void()>& fn)
{
    bool bEntered = false;
    std::thread worker([&] {
        const QByteArray path = "/run/netns/" + name.toUtf8();
        const SocketHolder netnsFile(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        if (netnsFile.get() < 0)
            return;
        // Only this thread changes namespace; it ends right after fn.
        bEntered = ::setns(netnsFile.get(), CLONE_NEWNET) == 0;
        if (bEntered)
            fn();
    });
    worker.join();
    return bEntered;
}

NetnsGroup::NetnsGroup(const QString& prefix, const QStringList& roles)
    : m_prefix(prefix)
{
    for (const QString& role : roles) {
        const QString ns = name(role);
        if (!ip({"netns", "add", ns}))
            return;
        m_created.append(ns);
        if (!ip({"-n", ns, "link", "set", "lo", "up"}))
            return;
    }
}

NetnsGroup::~NetnsGroup()
{
    for (const QString& ns : m_created)
        ip({"netns", "del", ns});
}

bool NetnsGroup::link(const Link& link)
{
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
    if (link.up && (!ip({"-n", a, "link", "set", link.deviceA, "up"}) ||
                    !ip({"-n", b, "link", "set", link.deviceB, "up"})))
        return false;
    return true;
}

bool NetnsGroup::ip(const QStringList& arguments)
{
    const QString program =
        QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    if (program.isEmpty()) {
        m_error = "the ip tool (iproute2) is missing";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (m_error.isEmpty())
            m_error =
                "ip " + arguments.join(' ') + ": " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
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
    for (const NetnsGroup::Link& link : links) {
        if (!m_group.link(link))
            break;
    }
    m_error = m_group.error();
}

NetnsPair::~NetnsPair() = default;

int ConnectTcpIn(const QString& netns, const QByteArray& address, quint16 nPort, int nTimeoutMs)
{
    int fd = -1;
    RunInNetns(netns, [&] {
        SocketHolder sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(nPort);
        if (sock.get() < 0 || ::inet_pton(AF_INET, address.constData(), &peer.sin_addr) != 1)
            return;
        if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            if (errno != EINPROGRESS)
                return;
            pollfd waitFor{sock.get(), POLLOUT, 0};
            int nError = 0;
            socklen_t nLength = sizeof nError;
            if (::poll(&waitFor, 1, nTimeoutMs) != 1 ||
                ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0 ||
                nError != 0)
                return;
        }
        // Blocking from here on: the callers read and write with time-outs of their own.
        ::fcntl(sock.get(), F_SETFL, ::fcntl(sock.get(), F_GETFL) & ~O_NONBLOCK);
        fd = sock.release();
    });
    return fd;
}

bool WaitForTcpIn(const QString& netns, const QByteArray& address, quint16 nPort, int nTimeoutMs)
{
    QDeadlineTimer deadline(nTimeoutMs);
    while (!deadline.hasExpired()) {
        const int fd = ConnectTcpIn(netns, address, nPort, 200);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

namespace {

int openUdp(in_addr_t address, quint16 nPort, quint16& nBoundPort)
{
    SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int fd = sock.get();
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(nPort);
    socklen_t nLength = sizeof local;
    const int bOn = 1;
    // Tells each datagram's destination, to see a broadcast as such.
    if (::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &bOn, sizeof bOn) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &nLength) != 0)
        return -1;
    nBoundPort = ntohs(local.sin_port);
    return sock.release();
}

} // namespace

std::unique_ptr<UdpReceiver> UdpReceiver::openIn(const QString& netns, quint16 nPort)
{
    int fd = -1;
    quint16 nBoundPort = 0;
    if (!RunInNetns(netns, [&] { fd = openUdp(INADDR_ANY, nPort, nBoundPort); }) || fd < 0)
        return nullptr;
    return std::unique_ptr<UdpReceiver>(new UdpReceiver(fd, nBoundPort));
}

std::unique_ptr<UdpReceiver> UdpReceiver::openOnLoopback()
{
    quint16 nBoundPort = 0;
    const int fd = openUdp(INADDR_LOOPBACK, 0, nBoundPort);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<UdpReceiver>(new UdpReceiver(fd, nBoundPort));
}

UdpReceiver::~UdpReceiver()
{
    ::close(m_fd);
}

std::optional<Datagram> UdpReceiver::receive(int nTimeoutMs)
{
    pollfd waitFor{m_fd, POLLIN, 0};
    if (::poll(&waitFor, 1, nTimeoutMs) != 1)
        return std::nullopt;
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
    const ssize_t nReceived = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
    if (nReceived < 0)
        return std::nullopt;

    Datagram datagram;
    datagram.data = QByteArray(buffer, nReceived);
    datagram.nSourcePort = ntohs(source.sin_port);
    char szAddress[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &source.sin_addr, szAddress, sizeof szAddress))
        datagram.source = szAddress;
    for (cmsghdr* pHeader = CMSG_FIRSTHDR(&message); pHeader;
         pHeader = CMSG_NXTHDR(&message, pHeader)) {
        if (pHeader->cmsg_level != IPPROTO_IP || pHeader->cmsg_type != IP_PKTINFO)
            continue;
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(pHeader), sizeof info);
        if (::inet_ntop(AF_INET, &info.ipi_addr, szAddress, sizeof szAddress))
            datagram.destination = szAddress;
    }
    return datagram;
}
