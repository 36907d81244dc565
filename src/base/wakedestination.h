#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a computer's magic packet goes when the limited broadcast does not reach it: a directed
// broadcast such as 192.168.1.255, one computer's own address, or a host name looked up at each
// send (an address handed out by DHCP may change between two wakes).

enum class DestinationKind
{
    IPv4,     ///< dotted IPv4: a directed broadcast or a unicast address
    HostName, ///< letters, digits and hyphens in dot-separated labels, looked up at send time
};

/// The kind of a destination text; nothing for a text that is neither (the empty text included).
/// A text that reads as IPv4 is never taken for a host name.
std::optional<DestinationKind> destinationKind(std::string_view text);

/// The dotted IPv4 address to send to: the text itself when it is one, else the first IPv4
/// address the system's resolver gives for the host name. Nothing when there is none.
std::optional<std::string> resolveDestination(const std::string& text);
