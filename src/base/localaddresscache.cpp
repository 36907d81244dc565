#include "base/localaddresscache.h"

#include "base/socketholder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// Big enough for a dump's batch of messages: the kernel fills up to a page or two per read.
constexpr size_t kBufferSize = 32768;

int netlinkSocket(unsigned groups, int flags)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

/// One read from a netlink socket, of messages from the kernel only: another process may send to
/// this socket's address, and what it says about addresses is not to be believed. -1 with errno
/// when the read fails; 0 for a read that came from elsewhere.
ssize_t receiveFromKernel(int fd, char* buffer, size_t size, int flags)
{
    sockaddr_nl sender{};
    iovec part{buffer, size};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const ssize_t length = ::recvmsg(fd, &message, flags);
    if (length < 0)
        return -1;
    if (message.msg_namelen != sizeof sender || sender.nl_pid != 0 ||
        (message.msg_flags & MSG_TRUNC))
        return 0;
    return length;
}

/// What follows a message's header; the caller has checked that the message is long enough.
template <typename Body> const Body* bodyOf(const nlmsghdr* header)
{
    return reinterpret_cast<const Body*>(reinterpret_cast<const char*>(header) + NLMSG_HDRLEN);
}

bool requestDump(int fd, unsigned short type, unsigned seq)
{
    // An ifaddrmsg body serves both requests: the kernel reads only its leading family byte for
    // links too.
    struct
    {
        nlmsghdr header;
        ifaddrmsg body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.body);
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body.ifa_family = type == RTM_GETADDR ? AF_INET : AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    return ::sendto(fd, &request, request.header.nlmsg_len, 0,
                    reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) >= 0;
}

} // namespace

LocalAddressCache::~LocalAddressCache()
{
    if (m_events >= 0)
        ::close(m_events);
}

bool LocalAddressCache::open(int& error)
{
    // Subscribed before the list is read: a change in between then arrives as an event, and
    // since events are applied as sets (added twice is there once, removed twice is gone), one
    // already in the list does no harm.
    m_events = netlinkSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR, SOCK_NONBLOCK);
    if (m_events < 0) {
        error = errno;
        return false;
    }
    return readAll(error);
}

bool LocalAddressCache::readAll(int& error)
{
    m_links.clear();
    m_addresses.clear();
    const SocketHolder dump(netlinkSocket(0, 0));
    if (dump.get() < 0) {
        error = errno;
        return false;
    }
    alignas(nlmsghdr) char buffer[kBufferSize];
    unsigned seq = 0;
    for (const unsigned short type : {RTM_GETLINK, RTM_GETADDR}) {
        ++seq;
        if (!requestDump(dump.get(), type, seq)) {
            error = errno;
            return false;
        }
        for (bool done = false; !done;) {
            const ssize_t length = receiveFromKernel(dump.get(), buffer, sizeof buffer, 0);
            if (length < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                return false;
            }
            unsigned left = unsigned(length);
            for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_seq != seq)
                    continue;
                if (header->nlmsg_type == NLMSG_DONE) {
                    done = true;
                    break;
                }
                if (header->nlmsg_type == NLMSG_ERROR) {
                    const auto* answer = bodyOf<nlmsgerr>(header);
                    error =
                        header->nlmsg_len >= NLMSG_LENGTH(sizeof *answer) ? -answer->error : EPROTO;
                    return false;
                }
                apply(header, header->nlmsg_len);
            }
        }
    }
    rebuildList();
    return true;
}

void LocalAddressCache::readEvents()
{
    if (m_events < 0)
        return;
    alignas(nlmsghdr) char buffer[kBufferSize];
    bool changed = false;
    for (;;) {
        const ssize_t length = receiveFromKernel(m_events, buffer, sizeof buffer, MSG_DONTWAIT);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped events it had no room for: only a fresh read is sure.
            if (errno == ENOBUFS) {
                int error = 0;
                readAll(error);
                continue;
            }
            break;
        }
        unsigned left = unsigned(length);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            apply(header, header->nlmsg_len);
            changed = true;
        }
    }
    if (changed)
        rebuildList();
}

void LocalAddressCache::apply(const void* message, unsigned length)
{
    const auto* header = static_cast<const nlmsghdr*>(message);
    switch (header->nlmsg_type) {
    case RTM_NEWLINK:
    case RTM_DELLINK: {
        if (length < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        const auto* link = bodyOf<ifinfomsg>(header);
        if (header->nlmsg_type == RTM_NEWLINK) {
            m_links[link->ifi_index] = link->ifi_flags;
            return;
        }
        m_links.erase(link->ifi_index);
        std::erase_if(m_addresses, [&](const auto& entry) {
            return std::get<0>(entry.first) == link->ifi_index;
        });
        return;
    }
    case RTM_NEWADDR:
    case RTM_DELADDR: {
        if (length < NLMSG_LENGTH(sizeof(ifaddrmsg)))
            return;
        const auto* address = bodyOf<ifaddrmsg>(header);
        if (address->ifa_family != AF_INET)
            return;
        // The local address is IFA_LOCAL; IFA_ADDRESS is the same, or on a point-to-point link
        // the peer's, and stands in only when IFA_LOCAL is missing.
        const void* local = nullptr;
        const void* peer = nullptr;
        unsigned left = length - NLMSG_LENGTH(sizeof(ifaddrmsg));
        for (auto* attribute = IFA_RTA(address); RTA_OK(attribute, left);
             attribute = RTA_NEXT(attribute, left)) {
            if (RTA_PAYLOAD(attribute) != sizeof(in_addr))
                continue;
            if (attribute->rta_type == IFA_LOCAL)
                local = RTA_DATA(attribute);
            else if (attribute->rta_type == IFA_ADDRESS)
                peer = RTA_DATA(attribute);
        }
        char dotted[INET_ADDRSTRLEN] = {};
        if (!(local || peer) || !::inet_ntop(AF_INET, local ? local : peer, dotted, sizeof dotted))
            return;
        const AddressKey key{int(address->ifa_index), dotted, address->ifa_prefixlen};
        if (header->nlmsg_type == RTM_NEWADDR)
            m_addresses.try_emplace(key, m_arrivals++);
        else
            m_addresses.erase(key);
        return;
    }
    default:
        return;
    }
}

void LocalAddressCache::rebuildList()
{
    std::vector<std::tuple<int, unsigned long, const std::string*>> usable;
    for (const auto& [key, arrival] : m_addresses) {
        const auto link = m_links.find(std::get<0>(key));
        if (link != m_links.end() && (link->second & IFF_UP) && !(link->second & IFF_LOOPBACK))
            usable.emplace_back(std::get<0>(key), arrival, &std::get<1>(key));
    }
    std::sort(usable.begin(), usable.end());
    std::vector<std::string> list;
    for (const auto& entry : usable)
        list.push_back(*std::get<2>(entry));
    if (list != m_list) {
        m_list = std::move(list);
        ++m_generation;
    }
}
