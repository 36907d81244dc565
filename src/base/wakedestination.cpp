#include "base/wakedestination.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

bool isDottedIPv4(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isLabelCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// RFC 1123 host names: labels of 1 to 63 characters that neither start nor end with a hyphen, at
// most 253 characters in all. Anything else (a space, an option's leading dash, a scheme) is no
// name the resolver should be asked about.
bool isHostName(std::string_view text)
{
    if (text.empty() || text.size() > 253)
        return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('.', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view label = text.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (const char c : label) {
            if (!isLabelCharacter(c))
                return false;
        }
        start = end + 1;
    }
    // All digits and dots, yet no IPv4 address (1.2.3, 300.1.1.1): a mistyped address, not a name.
    return text.find_first_not_of("0123456789.") != std::string_view::npos;
}

// What the kernel takes as an interface name: 1 to 15 visible characters, none of them a slash,
// a colon or a percent sign, and not "." or "..".
bool isInterfaceName(std::string_view name)
{
    if (name.empty() || name.size() >= IFNAMSIZ || name == "." || name == "..")
        return false;
    for (const char c : name) {
        if (c <= ' ' || c > '~' || c == '/' || c == ':' || c == '%')
            return false;
    }
    return true;
}

// An IPv6 address and the interface after its '%', if any.
struct IPv6Text
{
    in6_addr address{};
    std::string_view scope;
    bool scoped = false;
};

std::optional<IPv6Text> readIPv6(std::string_view text)
{
    IPv6Text read;
    const std::size_t percent = text.find('%');
    if (percent != std::string_view::npos) {
        read.scoped = true;
        read.scope = text.substr(percent + 1);
        text = text.substr(0, percent);
    }
    if (::inet_pton(AF_INET6, std::string(text).c_str(), &read.address) != 1)
        return std::nullopt;
    return read;
}

bool needsScope(const in6_addr& address)
{
    return IN6_IS_ADDR_LINKLOCAL(&address) || IN6_IS_ADDR_MC_LINKLOCAL(&address);
}

bool isIPv6Address(std::string_view text)
{
    const std::optional<IPv6Text> read = readIPv6(text);
    if (!read)
        return false;
    // Nowhere, or an IPv4 address in disguise: written as IPv4, it goes by the IPv4 road.
    if (IN6_IS_ADDR_UNSPECIFIED(&read->address) || IN6_IS_ADDR_V4MAPPED(&read->address))
        return false;
    if (needsScope(read->address) != read->scoped)
        return false;
    return !read->scoped || isInterfaceName(read->scope);
}

std::optional<std::string> firstAddressOf(const std::string& name, int family)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    std::string scope;
    bool ok = false;
    if (family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    } else {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        ok = ::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text) != nullptr;
        char interface[IF_NAMESIZE] = {};
        if (ok && needsScope(address->sin6_addr))
            ok = ::if_indextoname(address->sin6_scope_id, interface) != nullptr;
        if (ok && interface[0])
            scope = std::string("%") + interface;
    }
    ::freeaddrinfo(found);
    if (!ok)
        return std::nullopt;
    return std::string(text) + scope;
}

} // namespace

std::optional<DestinationKind> destinationKind(std::string_view text)
{
    if (isDottedIPv4(std::string(text)))
        return DestinationKind::IPv4;
    if (isHostName(text))
        return DestinationKind::HostName;
    if (isIPv6Address(text))
        return DestinationKind::IPv6;
    return std::nullopt;
}

bool destinationInterfaceExists(std::string_view text)
{
    const std::optional<IPv6Text> read = readIPv6(text);
    return !read || !read->scoped || ::if_nametoindex(std::string(read->scope).c_str()) != 0;
}

bool isIPv6Destination(std::string_view text)
{
    return destinationKind(text) == DestinationKind::IPv6;
}

std::optional<std::string> resolveDestination(const std::string& text)
{
    const std::optional<DestinationKind> kind = destinationKind(text);
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case DestinationKind::IPv4:
        return text;
    case DestinationKind::IPv6:
        if (!destinationInterfaceExists(text))
            return std::nullopt;
        return text;
    case DestinationKind::HostName:
        break;
    }
    // IPv4 first: a name that has an IPv4 address is woken as it always was, from every local
    // IPv4 address; only a computer with no IPv4 address at all is reached over IPv6.
    if (std::optional<std::string> address = firstAddressOf(text, AF_INET))
        return address;
    return firstAddressOf(text, AF_INET6);
}
