/*
 * Records the Ethernet frames that reach one interface of a network namespace and lets a test
 * search them or react to them. openIn makes a packet socket inside the namespace, and the
 * constructor hands it to a thread that polls, reads and stores frames until the destructor stops
 * it. The frame list and the handler are shared with that thread under one mutex; the counting and
 * waiting methods work on copies taken through frames.
 */
#include "packetwatch.h"

#include "netns.h"

#include <arpa/inet.h>
#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

std::unique_ptr<PacketWatch> PacketWatch::openIn(const QString& netns, const char* interface)
{
    int fd = -1;
    // A socket belongs for good to the namespace it was created in, so only this part runs there;
    // the thread can read from it elsewhere.
    runInNetns(netns, [&] {
        const unsigned index = ::if_nametoindex(interface);
        if (index == 0)
            return;
        fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
        sockaddr_ll at{};
        at.sll_family = AF_PACKET;
        at.sll_protocol = htons(ETH_P_ALL);
        at.sll_ifindex = int(index);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd);
            fd = -1;
        }
    });
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<PacketWatch>(new PacketWatch(fd));
}

PacketWatch::PacketWatch(int fd)
    : m_fd(fd)
    , m_thread([this] { run(); })
{}

PacketWatch::~PacketWatch()
{
    m_stop = true;
    m_thread.join();
    ::close(m_fd);
}

void PacketWatch::run()
{
    while (!m_stop) {
        pollfd waitFor{m_fd, POLLIN, 0};
        // The 100 ms limit lets the loop look at m_stop regularly, so the destructor's join ends
        // even when no frame arrives.
        if (::poll(&waitFor, 1, 100) <= 0)
            continue;
        char buffer[2048];
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &length);
        // A packet socket bound for all protocols also sees what its own host sends; those frames
        // are left out.
        if (got <= 0 || from.sll_pkttype == PACKET_OUTGOING)
            continue;
        const QByteArray frame(buffer, got);
        std::function<void(const QByteArray&)> handler;
        {
            // The frame is stored before the handler runs, so the handler finds it in frames().
            // The handler is copied and called after the lock is released: it may itself call
            // frames() or onFrame(), which would deadlock on this mutex.
            std::lock_guard lock(m_mutex);
            m_frames.append(frame);
            handler = m_handler;
        }
        if (handler)
            handler(frame);
    }
}

QList<QByteArray> PacketWatch::frames() const
{
    std::lock_guard lock(m_mutex);
    return m_frames;
}

void PacketWatch::onFrame(std::function<void(const QByteArray& frame)> handler)
{
    // The thread may already hold a copy of the former handler, which can then still run after
    // this returns.
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

int PacketWatch::count(const std::function<bool(const QByteArray&)>& test) const
{
    int matching = 0;
    for (const QByteArray& frame : frames())
        matching += test(frame) ? 1 : 0;
    return matching;
}

bool PacketWatch::waitForQuiet(const std::function<bool(const QByteArray&)>& test, int quietMs,
                               int withinMs) const
{
    const auto start = std::chrono::steady_clock::now();
    auto lastChange = start;
    int seen = count(test);
    // Frames are only ever added, so a changed count means a new match. With quietMs 300 and no
    // match, the result is true after about 300 ms; a match noticed at 200 ms moves that to about
    // 500. If withinMs is 300 and quietMs 500, the answer is false even in silence.
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(withinMs)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int now = count(test);
        if (now != seen) {
            seen = now;
            lastChange = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastChange >=
                   std::chrono::milliseconds(quietMs)) {
            return true;
        }
    }
    return false;
}

namespace {

QByteArray macBytes(const MacAddress& mac)
{
    return QByteArray(reinterpret_cast<const char*>(mac.data()), qsizetype(mac.size()));
}

} // namespace

bool PacketWatch::isArpOrIPv4From(const QByteArray& frame, const MacAddress& from)
{
    // The Ethernet header is 14 bytes: destination at 0, source at 6, type at 12.
    if (frame.size() < 14 || frame.mid(6, 6) != macBytes(from))
        return false;
    const QByteArray type = frame.mid(12, 2);
    return type == QByteArray::fromHex("0806") || type == QByteArray::fromHex("0800");
}

bool PacketWatch::isArpRequest(const QByteArray& frame, const MacAddress& from, QByteArray dotted)
{
    // Ethernet header, then the ARP packet: operation at 6, target address at 24.
    if (frame.size() < 14 + 28 || frame.mid(6, 6) != macBytes(from) ||
        frame.mid(12, 2) != QByteArray::fromHex("0806") ||
        frame.mid(14 + 6, 2) != QByteArray::fromHex("0001"))
        return false;
    in_addr target{};
    ::inet_pton(AF_INET, dotted.constData(), &target);
    return frame.mid(14 + 24, 4) == QByteArray(reinterpret_cast<const char*>(&target), 4);
}
