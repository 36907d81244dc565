/*
 * Converts IPv4 addresses between host-order numbers and dotted text, swapping to and from network
 * byte order around the C library calls.
 */
#include "core/net/ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

QByteArray dottedIPv4(IPv4 address)
{
    in_addr raw{htonl(address)};
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &raw, dotted, sizeof dotted);
    return QByteArray(dotted);
}

std::optional<IPv4> readIPv4(QByteArrayView dotted)
{
    // inet_pton needs a terminated string, which a view does not promise.
    const QByteArray text = dotted.toByteArray();
    in_addr raw{};
    if (::inet_pton(AF_INET, text.constData(), &raw) != 1)
        return std::nullopt;
    return ntohl(raw.s_addr);
}
