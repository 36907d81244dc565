/*
 * Turns the system's interface list into IPv4 subnets and works on those as host-order number
 * ranges. The list read here is passed back in by the caller, either to be expanded into addresses
 * to probe or to test whether an address is local. Nothing is kept between calls, so a network
 * change shows only after the interfaces are read again.
 */
#include "core/net/localsubnets.h"

#include <arpa/inet.h>
#include <bit>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <QSet>

QList<LocalSubnet> localIPv4Subnets()
{
    QList<LocalSubnet> subnets;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return subnets;
    constexpr unsigned kNeeded = IFF_UP | IFF_RUNNING;
    constexpr unsigned kRefused = IFF_LOOPBACK | IFF_POINTOPOINT | IFF_NOARP;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        if ((entry->ifa_flags & kNeeded) != kNeeded || (entry->ifa_flags & kRefused))
            continue;
        LocalSubnet subnet;
        subnet.interfaceName = entry->ifa_name;
        subnet.local =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const IPv4 mask =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        subnet.prefixLength = std::popcount(mask);
        subnets.append(subnet);
    }
    ::freeifaddrs(list);
    return subnets;
}

QList<IPv4> sweepTargets(const QList<LocalSubnet>& subnets, quint64 maxAddresses)
{
    // Gathered from all subnets first, so that one interface's address is also left out of
    // another's overlapping range.
    QSet<IPv4> own;
    for (const LocalSubnet& subnet : subnets)
        own.insert(subnet.local);
    QSet<IPv4> seen;
    QList<IPv4> targets;
    for (const LocalSubnet& subnet : subnets) {
        if (subnet.size() > maxAddresses)
            continue;
        IPv4 first = subnet.network();
        IPv4 last = subnet.broadcast();
        // A /31 or /32 has no network and broadcast addresses to leave out.
        if (subnet.prefixLength <= 30) {
            ++first;
            --last;
        }
        for (quint64 address = first; address <= last; ++address) {
            const auto host = static_cast<IPv4>(address);
            if (own.contains(host) || seen.contains(host))
                continue;
            seen.insert(host);
            targets.append(host);
        }
    }
    return targets;
}

bool inLocalSubnet(const QList<LocalSubnet>& subnets, IPv4 address)
{
    for (const LocalSubnet& subnet : subnets) {
        if (subnet.contains(address))
            return true;
    }
    return false;
}
