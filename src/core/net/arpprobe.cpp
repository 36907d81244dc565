/*
 * Sends unicast ARP requests through a packet socket and collects the MACs that answer. open()
 * creates the socket; ask() then finds an outlet for the targets through outletFor, drops those
 * without one, and alternates between sending a round and listening in readReplies until the
 * deadline. The set of replied MACs links the two: readReplies fills it, and ask() consults it to
 * skip targets and to end early. Addresses are kept in host order and converted where a packet is
 * built or an interface address is read.
 */
#include "core/net/arpprobe.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

/// An ARP packet for IPv4 over Ethernet, as on the wire (RFC 826).
struct [[gnu::packed]] ArpPacket
{
    quint16 hardwareType;
    quint16 protocolType;
    quint8 hardwareLength;
    quint8 protocolLength;
    quint16 operation;
    MacAddress senderMac;
    quint32 senderAddress;
    MacAddress targetMac;
    quint32 targetAddress;
};
static_assert(sizeof(ArpPacket) == 28);

/// Where a request for an address leaves from.
struct Outlet
{
    // 0 means not found yet; real interface indexes start at 1.
    int interfaceIndex = 0;
    MacAddress mac{};
    IPv4 local = 0;
};

/// The Ethernet interface whose IPv4 subnet holds the address, with its own MAC and address.
std::optional<Outlet> outletFor(IPv4 address)
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return std::nullopt;
    std::optional<Outlet> found;
    QByteArray name;
    // getifaddrs lists an interface once per address. This pass finds the IPv4 entry and the next
    // one finds the link-layer entry of the same name, which carries the index and the MAC.
    for (const ifaddrs* it = all; it && !found; it = it->ifa_next) {
        if (!it->ifa_addr || !it->ifa_netmask || it->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in local{};
        sockaddr_in mask{};
        std::memcpy(&local, it->ifa_addr, sizeof local);
        std::memcpy(&mask, it->ifa_netmask, sizeof mask);
        const IPv4 localAddress = ntohl(local.sin_addr.s_addr);
        const IPv4 netmask = ntohl(mask.sin_addr.s_addr);
        if (netmask == ~IPv4(0) || localAddress == address ||
            (localAddress & netmask) != (address & netmask))
            continue;
        found = Outlet{0, {}, localAddress};
        name = it->ifa_name;
    }
    for (const ifaddrs* it = all; it && found && !found->interfaceIndex; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || name != it->ifa_name)
            continue;
        sockaddr_ll link{};
        std::memcpy(&link, it->ifa_addr, sizeof link);
        // Leaving the index at 0 makes the function return nothing, so loopback and other
        // interfaces that are not Ethernet give no outlet.
        if (link.sll_hatype != ARPHRD_ETHER || link.sll_halen != 6)
            break;
        found->interfaceIndex = link.sll_ifindex;
        std::memcpy(found->mac.data(), link.sll_addr, 6);
    }
    ::freeifaddrs(all);
    if (found && !found->interfaceIndex)
        return std::nullopt;
    return found;
}

} // namespace

std::unique_ptr<ArpProbe> ArpProbe::open(QString& error)
{
    // With SOCK_DGRAM the kernel adds and strips the Ethernet header, so buffers begin at the ARP
    // packet. Being non-blocking lets readReplies empty the queue before it waits.
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP));
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<ArpProbe>(new ArpProbe(fd));
}

std::set<MacAddress> ArpProbe::ask(const QList<Target>& targets, int tries,
                                   std::chrono::milliseconds gap)
{
    struct Asked
    {
        Target target;
        Outlet outlet;
    };
    QList<Asked> asked;
    for (const Target& target : targets) {
        // Outlets are looked up once, before the first round; an interface change during the
        // rounds goes unnoticed.
        if (const std::optional<Outlet> outlet = outletFor(target.address))
            asked.append({target, *outlet});
    }
    std::set<MacAddress> replied;
    // Replies to an earlier round that came too late are not this round's.
    readReplies(std::chrono::steady_clock::now(), replied);
    // The read above had a deadline of now, so it just emptied the queue; what it found is thrown
    // away here.
    replied.clear();
    for (int round = 0; round < tries && !asked.isEmpty(); ++round) {
        for (const Asked& one : std::as_const(asked)) {
            if (replied.count(one.target.mac))
                continue;
            // The target MAC inside the packet stays zero, as that is the field a request asks
            // for; the frame's destination is set separately below.
            const ArpPacket request{htons(ARPHRD_ETHER),
                                    htons(ETH_P_IP),
                                    6,
                                    4,
                                    htons(ARPOP_REQUEST),
                                    one.outlet.mac,
                                    htonl(one.outlet.local),
                                    MacAddress{},
                                    htonl(one.target.address)};
            // To the MAC itself, as the kernel re-checks a neighbour: only that computer hears it.
            sockaddr_ll to{};
            to.sll_family = AF_PACKET;
            to.sll_protocol = htons(ETH_P_ARP);
            to.sll_ifindex = one.outlet.interfaceIndex;
            to.sll_halen = 6;
            std::memcpy(to.sll_addr, one.target.mac.data(), 6);
            // A failed send is not counted or reported; the target is simply asked again in the
            // next round, if there is one.
            if (::sendto(m_socket.get(), &request, sizeof request, 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof to) == sizeof request)
                ++m_sent;
        }
        // This lasts the whole gap even when all have replied sooner, so 3 tries with a gap of 200
        // ms take about 600 ms at most, and 200 ms at best.
        readReplies(std::chrono::steady_clock::now() + gap, replied);
        bool allReplied = true;
        for (const Asked& one : std::as_const(asked))
            allReplied = allReplied && replied.count(one.target.mac);
        if (allReplied)
            break;
    }
    return replied;
}

void ArpProbe::readReplies(std::chrono::steady_clock::time_point until,
                           std::set<MacAddress>& replied)
{
    for (;;) {
        ArpPacket packet{};
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = ::recvfrom(m_socket.get(), &packet, sizeof packet, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Ethernet pads short frames, but a datagram longer than the buffer is cut to it, so a
        // padded reply also gives exactly 28 bytes.
        if (got == ssize_t(sizeof packet)) {
            if (from.sll_pkttype != PACKET_OUTGOING && packet.operation == htons(ARPOP_REPLY) &&
                packet.protocolType == htons(ETH_P_IP) && packet.hardwareLength == 6)
                replied.insert(packet.senderMac);
            continue;
        }
        if (got >= 0)
            continue;
        // Rounding up keeps a remainder of 0.4 ms at 1 ms. Rounded down it would be 0, and the
        // function would return before its deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        // The result of poll is not needed: after data, a timeout or a signal, the loop reads
        // again and rechecks the time.
        pollfd waitFor{m_socket.get(), POLLIN, 0};
        ::poll(&waitFor, 1, int(left.count()));
    }
}
