/*
 * Turns an IPv6 destination text into a socket address and sends one magic packet to it from a
 * socket that lives only for that call. The address is built before the socket is opened, so an
 * unreadable target or a missing interface returns without creating a descriptor.
 */
#include "base/packetipv6.h"

#include "base/socketholder.h"
#include "base/wakedestination.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <string>

std::optional<sockaddr_in6> makeIPv6Address(const char* text, std::uint16_t port)
{
    if (!text)
        return std::nullopt;
    const std::string_view whole(text);
    const std::size_t percent = whole.find('%');
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    // Without a '%', percent is npos and substr takes the whole text. The std::string supplies the
    // terminating null that inet_pton needs.
    if (::inet_pton(AF_INET6, std::string(whole.substr(0, percent)).c_str(), &address.sin6_addr) !=
        1)
        return std::nullopt;
    if (percent != std::string_view::npos) {
        address.sin6_scope_id = ::if_nametoindex(std::string(whole.substr(percent + 1)).c_str());
        if (address.sin6_scope_id == 0)
            return std::nullopt;
    }
    return address;
}

SendOutcome sendMagicPacketIPv6(const MagicPacket& packet, const MagicPacketTarget& target,
                                const SendDiagnostics& diagnostics, int* errorOut)
{
    int unused = 0;
    int& lastError = errorOut ? *errorOut : unused;
    lastError = 0;
    if (!target.address || !isIPv6Destination(target.address))
        return SendOutcome::NotSent;
    const std::optional<sockaddr_in6> destination = makeIPv6Address(target.address, target.port);
    if (!destination) {
        // isIPv6Destination has already accepted the address itself, so what fails here is the
        // interface lookup.
        lastError = ENODEV;
        return SendOutcome::NotSent;
    }
    // errno is copied while the return value is built, before SocketHolder's close could change
    // it.
    const auto failed = [&lastError] {
        lastError = errno;
        return SendOutcome::NotSent;
    };
    const SocketHolder sock(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return failed();
    if (IN6_IS_ADDR_MULTICAST(&destination->sin6_addr)) {
        // An unscoped group such as ff05::1 gives 0 here, which leaves the choice of interface to
        // the system.
        const unsigned int interface = destination->sin6_scope_id;
        const int hops = 1;
        if (interface != 0 && ::setsockopt(sock.get(), IPPROTO_IPV6, IPV6_MULTICAST_IF, &interface,
                                           sizeof interface) != 0)
            return failed();
        if (::setsockopt(sock.get(), IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops) != 0)
            return failed();
    }
    return sendMagicPacketTo(sock.get(), packet, reinterpret_cast<const sockaddr*>(&*destination),
                             sizeof *destination, diagnostics, &lastError);
}
