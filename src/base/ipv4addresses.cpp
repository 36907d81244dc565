/*
 * Each call takes a fresh snapshot of the system's interface list and turns its IPv4 entries into
 * dotted text. The public functions differ only in the filter they hand to the one shared walk,
 * and nothing is kept between calls.
 */
#include "base/ipv4addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The dotted IPv4 addresses of the interfaces that pass the filter, in the system's order.
template <typename Filter> std::vector<std::string> ipv4Addresses(Filter accept)
{
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read. The filter runs last and therefore sees IPv4 entries only.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !accept(*entry))
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        char dotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted))
            addresses.emplace_back(dotted);
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace

std::vector<std::string> upIPv4Addresses()
{
    return ipv4Addresses([](const ifaddrs& entry) {
        return (entry.ifa_flags & IFF_UP) && !(entry.ifa_flags & IFF_LOOPBACK);
    });
}

std::vector<std::string> IPv4AddressesOf(const std::string& interfaceName)
{
    return ipv4Addresses(
        [&](const ifaddrs& entry) { return entry.ifa_name && interfaceName == entry.ifa_name; });
}

std::vector<std::string> allIPv4Addresses()
{
    return ipv4Addresses([](const ifaddrs&) { return true; });
}
