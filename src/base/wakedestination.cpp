#include "base/wakedestination.h"

#include <arpa/inet.h>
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

} // namespace

std::optional<DestinationKind> destinationKind(std::string_view text)
{
    if (isDottedIPv4(std::string(text)))
        return DestinationKind::IPv4;
    if (isHostName(text))
        return DestinationKind::HostName;
    return std::nullopt;
}

std::optional<std::string> resolveDestination(const std::string& text)
{
    const std::optional<DestinationKind> kind = destinationKind(text);
    if (!kind)
        return std::nullopt;
    if (*kind == DestinationKind::IPv4)
        return text;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    char dotted[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted) != nullptr;
    ::freeaddrinfo(found);
    if (!ok)
        return std::nullopt;
    return std::string(dotted);
}
