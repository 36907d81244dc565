/*
 * Reads the kernel's IPv4 neighbours and their MACs. A dump request goes out over a netlink
 * socket, and the reply messages are unpacked one by one until the kernel marks the end. If that
 * fails at some point, the partial table is dropped and the text under /proc is parsed instead.
 * Both ways leave out entries without a usable MAC and yield the same list type, which can then be
 * filtered by MAC.
 */
#include "core/net/neighbourtable.h"

#include "base/socketholder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <QFile>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kReplyTimeoutMs = 2000;

// The netlink macros cast in C style; these do the same arithmetic with C++ casts.
constexpr size_t align(size_t length)
{
    // Rounds up to a multiple of NLMSG_ALIGNTO; the mask works because that is a power of two.
    // With 4, a length of 17 becomes 20.
    return (length + NLMSG_ALIGNTO - 1) & ~size_t(NLMSG_ALIGNTO - 1);
}

constexpr size_t attrAlign(size_t length)
{
    return (length + RTA_ALIGNTO - 1) & ~size_t(RTA_ALIGNTO - 1);
}

std::optional<NeighbourState> stateOf(quint16 state)
{
    // The kernel's states are separate bits, so one mask tests a whole group.
    if (state & NUD_REACHABLE)
        return NeighbourState::Reachable;
    if (state & (NUD_PERMANENT | NUD_NOARP))
        return NeighbourState::Permanent;
    if (state & (NUD_STALE | NUD_DELAY | NUD_PROBE))
        return NeighbourState::Stale;
    return std::nullopt; // incomplete, failed or none: no address to trust
}

bool isUsableMac(const MacAddress& mac)
{
    // All zeros and the broadcast address name no single device.
    return mac != MacAddress{} && mac != MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

// One RTM_NEWNEIGH message; false when it holds no resolved IPv4 neighbour.
bool readNeighbourMessage(const nlmsghdr* message, Neighbour& neighbour)
{
    const size_t headerSize = align(sizeof(nlmsghdr));
    const size_t infoSize = align(sizeof(ndmsg));
    // Must come before the subtraction that sets the attribute length: it is unsigned and would
    // wrap to a huge value on a short message.
    if (message->nlmsg_len < headerSize + infoSize)
        return false;
    const char* body = reinterpret_cast<const char*>(message) + headerSize;
    ndmsg info{};
    // Copied out instead of cast, so the read does not depend on how the bytes are aligned.
    std::memcpy(&info, body, sizeof info);
    const ndmsg* ndm = &info;
    if (ndm->ndm_family != AF_INET)
        return false;
    const std::optional<NeighbourState> state = stateOf(ndm->ndm_state);
    if (!state)
        return false;
    neighbour.state = *state;
    neighbour.interface = ndm->ndm_ifindex;
    bool address = false;
    bool mac = false;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const char* attrs = body + infoSize;
    size_t left = message->nlmsg_len - headerSize - infoSize;
    const size_t attrHeader = attrAlign(sizeof(rtattr));
    while (left >= sizeof(rtattr)) {
        rtattr attr{};
        std::memcpy(&attr, attrs, sizeof attr);
        // A length below the header would make the payload size wrap, and one above what is left
        // would lead past the message. What was read before the break still counts.
        if (attr.rta_len < sizeof(rtattr) || attr.rta_len > left)
            break;
        const size_t payload = attr.rta_len - attrHeader;
        const char* data = attrs + attrHeader;
        // The last attribute may come without its padding, so the step is capped: a MAC attribute
        // of 10 bytes aligns to 12, but with 10 left the step is 10.
        const size_t step = std::min(left, attrAlign(attr.rta_len));
        attrs += step;
        left -= step;
        const rtattr* rta = &attr;
        if (rta->rta_type == NDA_DST && payload == 4) {
            quint32 raw = 0;
            std::memcpy(&raw, data, 4);
            neighbour.address = ntohl(raw);
            address = true;
        } else if (rta->rta_type == NDA_LLADDR && payload == neighbour.mac.size()) {
            std::memcpy(neighbour.mac.data(), data, neighbour.mac.size());
            // An unusable MAC stays in the struct, but the false result makes the caller drop the
            // whole entry.
            mac = isUsableMac(neighbour.mac);
        } else if (rta->rta_type == NDA_CACHEINFO && payload >= sizeof(nda_cacheinfo) &&
                   ticksPerSecond > 0) {
            nda_cacheinfo cache{};
            std::memcpy(&cache, data, sizeof cache);
            // The kernel gives this age in clock ticks: at 100 ticks per second, 250 ticks become
            // 2500 ms. The 64-bit product keeps large ages from overflowing.
            neighbour.confirmedAgo =
                std::chrono::milliseconds(qint64(cache.ndm_confirmed) * 1000 / ticksPerSecond);
        }
    }
    return address && mac;
}

std::optional<QList<Neighbour>> readOverNetlink()
{
    const SocketHolder sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (sock.get() < 0)
        return std::nullopt;
    struct
    {
        nlmsghdr header;
        ndmsg info;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.info.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(sock.get(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return std::nullopt;

    QList<Neighbour> table;
    alignas(nlmsghdr) char buffer[32768];
    // A dump can span several datagrams with several messages each, so the loop goes on until
    // NLMSG_DONE; an empty table ends the same way.
    for (;;) {
        pollfd waitFor{sock.get(), POLLIN, 0};
        // The timeout applies to each datagram, not to the whole dump. A timeout or an interrupted
        // poll gives up on netlink.
        if (::poll(&waitFor, 1, kReplyTimeoutMs) != 1)
            return std::nullopt;
        const ssize_t received = ::recv(sock.get(), buffer, sizeof buffer, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        size_t left = static_cast<size_t>(received);
        for (const char* at = buffer; left >= sizeof(nlmsghdr);) {
            const auto* message = reinterpret_cast<const nlmsghdr*>(at);
            if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > left)
                break;
            const size_t step = std::min(left, align(message->nlmsg_len));
            // Moves on before the message is examined, so that the continue below already stands
            // at the next one; message still points at the current one.
            at += step;
            left -= step;
            if (message->nlmsg_seq != request.header.nlmsg_seq)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return table;
            if (message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            // A fresh struct for each message, since a rejected one may have filled some of the
            // fields.
            Neighbour neighbour;
            if (message->nlmsg_type == RTM_NEWNEIGH && readNeighbourMessage(message, neighbour))
                table.append(neighbour);
        }
    }
}

} // namespace

std::optional<QList<Neighbour>> readNeighbourTable()
{
    // An empty table is a valid answer and is returned as it is; only a failed read leads to the
    // fallback.
    if (std::optional<QList<Neighbour>> table = readOverNetlink())
        return table;
    QFile file(QStringLiteral("/proc/net/arp"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseProcNetArp(file.readAll());
}

QList<Neighbour> parseProcNetArp(QByteArrayView text)
{
    // IP address, HW type, Flags, HW address, Mask, Device; the first line is the heading.
    constexpr int kComplete = 0x2;
    constexpr int kPermanent = 0x4;
    QList<Neighbour> table;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The columns are padded with runs of spaces; simplified() folds them, or split would
        // yield empty fields and shift the positions.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 6)
            continue;
        bool flagsOk = false;
        const int flags = fields[2].toInt(&flagsOk, 16);
        const std::optional<IPv4> address = readIPv4(fields[0]);
        const std::optional<MacAddress> mac = parseMacAddress(QString::fromLatin1(fields[3]));
        if (!flagsOk || !(flags & kComplete) || !address || !mac || !isUsableMac(*mac))
            continue;
        Neighbour neighbour;
        neighbour.address = *address;
        neighbour.mac = *mac;
        // if_nametoindex gives 0 when no interface has the name; the entry is kept even so.
        neighbour.interface = static_cast<int>(::if_nametoindex(fields[5].constData()));
        // This text has no flag for a recent confirmation, so a complete entry that is not
        // permanent counts as stale, never as reachable.
        neighbour.state = (flags & kPermanent) ? NeighbourState::Permanent : NeighbourState::Stale;
        table.append(neighbour);
    }
    return table;
}

QList<Neighbour> neighboursWithMac(const QList<Neighbour>& table, const MacAddress& mac)
{
    QList<Neighbour> found;
    for (const Neighbour& neighbour : table) {
        if (neighbour.mac == mac)
            found.append(neighbour);
    }
    return found;
}
