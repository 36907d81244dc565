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
constexpr size_t Align(size_t nLength)
{
    return (nLength + NLMSG_ALIGNTO - 1) & ~size_t(NLMSG_ALIGNTO - 1);
}

constexpr size_t AttrAlign(size_t nLength)
{
    return (nLength + RTA_ALIGNTO - 1) & ~size_t(RTA_ALIGNTO - 1);
}

std::optional<NeighbourState> StateOf(quint16 nState)
{
    if (nState & NUD_REACHABLE)
        return NeighbourState::Reachable;
    if (nState & (NUD_PERMANENT | NUD_NOARP))
        return NeighbourState::Permanent;
    if (nState & (NUD_STALE | NUD_DELAY | NUD_PROBE))
        return NeighbourState::Stale;
    return std::nullopt; // incomplete, failed or none: no address to trust
}

bool IsUsableMac(const MacAddress& mac)
{
    return mac != MacAddress{} && mac != MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

// One RTM_NEWNEIGH message; false when it holds no resolved IPv4 neighbour.
bool ReadNeighbourMessage(const nlmsghdr* pHeader, Neighbour& neighbour)
{
    const size_t nHeader = Align(sizeof(nlmsghdr));
    const size_t nInfo = Align(sizeof(ndmsg));
    if (pHeader->nlmsg_len < nHeader + nInfo)
        return false;
    const char* pBody = reinterpret_cast<const char*>(pHeader) + nHeader;
    ndmsg info{};
    std::memcpy(&info, pBody, sizeof info);
    const ndmsg* pInfo = &info;
    if (pInfo->ndm_family != AF_INET)
        return false;
    const std::optional<NeighbourState> state = StateOf(pInfo->ndm_state);
    if (!state)
        return false;
    neighbour.state = *state;
    neighbour.nInterface = pInfo->ndm_ifindex;
    bool bAddress = false;
    bool bMac = false;
    const long nTicksPerSecond = ::sysconf(_SC_CLK_TCK);
    const char* pAttrs = pBody + nInfo;
    size_t nLeft = pHeader->nlmsg_len - nHeader - nInfo;
    const size_t nAttrHeader = AttrAlign(sizeof(rtattr));
    while (nLeft >= sizeof(rtattr)) {
        rtattr attr{};
        std::memcpy(&attr, pAttrs, sizeof attr);
        if (attr.rta_len < sizeof(rtattr) || attr.rta_len > nLeft)
            break;
        const size_t nPayload = attr.rta_len - nAttrHeader;
        const char* pData = pAttrs + nAttrHeader;
        const size_t nStep = std::min(nLeft, AttrAlign(attr.rta_len));
        pAttrs += nStep;
        nLeft -= nStep;
        const rtattr* pAttr = &attr;
        if (pAttr->rta_type == NDA_DST && nPayload == 4) {
            quint32 raw = 0;
            std::memcpy(&raw, pData, 4);
            neighbour.address = ntohl(raw);
            bAddress = true;
        } else if (pAttr->rta_type == NDA_LLADDR && nPayload == neighbour.mac.size()) {
            std::memcpy(neighbour.mac.data(), pData, neighbour.mac.size());
            bMac = IsUsableMac(neighbour.mac);
        } else if (pAttr->rta_type == NDA_CACHEINFO && nPayload >= sizeof(nda_cacheinfo) &&
                   nTicksPerSecond > 0) {
            nda_cacheinfo cache{};
            std::memcpy(&cache, pData, sizeof cache);
            neighbour.confirmedAgo =
                std::chrono::milliseconds(qint64(cache.ndm_confirmed) * 1000 / nTicksPerSecond);
        }
    }
    return bAddress && bMac;
}

std::optional<QList<Neighbour>> ReadOverNetlink()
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
    for (;;) {
        pollfd waitFor{sock.get(), POLLIN, 0};
        if (::poll(&waitFor, 1, kReplyTimeoutMs) != 1)
            return std::nullopt;
        const ssize_t nReceived = ::recv(sock.get(), buffer, sizeof buffer, 0);
        if (nReceived < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        size_t nLeft = static_cast<size_t>(nReceived);
        for (const char* pAt = buffer; nLeft >= sizeof(nlmsghdr);) {
            const auto* pHeader = reinterpret_cast<const nlmsghdr*>(pAt);
            if (pHeader->nlmsg_len < sizeof(nlmsghdr) || pHeader->nlmsg_len > nLeft)
                break;
            const size_t nStep = std::min(nLeft, Align(pHeader->nlmsg_len));
            pAt += nStep;
            nLeft -= nStep;
            if (pHeader->nlmsg_seq != request.header.nlmsg_seq)
                continue;
            if (pHeader->nlmsg_type == NLMSG_DONE)
                return table;
            if (pHeader->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            Neighbour neighbour;
            if (pHeader->nlmsg_type == RTM_NEWNEIGH && ReadNeighbourMessage(pHeader, neighbour))
                table.append(neighbour);
        }
    }
}

} // namespace

std::optional<QList<Neighbour>> ReadNeighbourTable()
{
    if (std::optional<QList<Neighbour>> table = ReadOverNetlink())
        return table;
    QFile file(QStringLiteral("/proc/net/arp"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseProcNetArp(file.readAll());
}

QList<Neighbour> ParseProcNetArp(QByteArrayView text)
{
    // IP address, HW type, Flags, HW address, Mask, Device; the first line is the heading.
    constexpr int kComplete = 0x2;
    constexpr int kPermanent = 0x4;
    QList<Neighbour> table;
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 6)
            continue;
        bool bFlags = false;
        const int nFlags = fields[2].toInt(&bFlags, 16);
        const std::optional<IPv4> address = ReadIPv4(fields[0]);
        const std::optional<MacAddress> mac = ParseMacAddress(QString::fromLatin1(fields[3]));
        if (!bFlags || !(nFlags & kComplete) || !address || !mac || !IsUsableMac(*mac))
            continue;
        Neighbour neighbour;
        neighbour.address = *address;
        neighbour.mac = *mac;
        neighbour.nInterface = static_cast<int>(::if_nametoindex(fields[5].constData()));
        neighbour.state = (nFlags & kPermanent) ? NeighbourState::Permanent : NeighbourState::Stale;
        table.append(neighbour);
    }
    return table;
}

QList<Neighbour> NeighboursWithMac(const QList<Neighbour>& table, const MacAddress& mac)
{
    QList<Neighbour> found;
    for (const Neighbour& neighbour : table) {
        if (neighbour.mac == mac)
            found.append(neighbour);
    }
    return found;
}
