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
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0)
        return addresses;
    for (const ifaddrs* pEntry = pList; pEntry; pEntry = pEntry->ifa_next) {
        if (!pEntry->ifa_addr || pEntry->ifa_addr->sa_family != AF_INET || !accept(*pEntry))
            continue;
        const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_addr);
        char szDotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &pAddress->sin_addr, szDotted, sizeof szDotted))
            addresses.emplace_back(szDotted);
    }
    ::freeifaddrs(pList);
    return addresses;
}

} // namespace

std::vector<std::string> UpIPv4Addresses()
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

std::vector<std::string> AllIPv4Addresses()
{
    return ipv4Addresses([](const ifaddrs&) { return true; });
}
