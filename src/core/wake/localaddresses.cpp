#include "core/wake/localaddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

QList<QByteArray> LocalIPv4Addresses()
{
    QList<QByteArray> addresses;
    ifaddrs* pList = nullptr;
    if (::getifaddrs(&pList) != 0)
        return addresses;
    for (const ifaddrs* pEntry = pList; pEntry; pEntry = pEntry->ifa_next) {
        if (!pEntry->ifa_addr || pEntry->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(pEntry->ifa_flags & IFF_UP) || (pEntry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pEntry->ifa_addr);
        char szDotted[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &pAddress->sin_addr, szDotted, sizeof szDotted))
            addresses.append(QByteArray(szDotted));
    }
    ::freeifaddrs(pList);
    return addresses;
}
