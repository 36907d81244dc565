/*
 * Collects interface names from one walk of the system's interface list, where an interface has an
 * entry for each of its addresses, and keeps a name at its first place.
 */
#include "base/ipv6interfaces.h"

#include <algorithm>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

std::vector<std::string> upIPv6Interfaces()
{
    std::vector<std::string> names;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry of another family is skipped, yet the same interface can still qualify through
        // a later entry.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET6 || !entry->ifa_name)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        // An interface has a link-local address and often more.
        if (std::find(names.cbegin(), names.cend(), entry->ifa_name) == names.cend())
            names.emplace_back(entry->ifa_name);
    }
    ::freeifaddrs(list);
    return names;
}
