#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a computer's magic packet goes when the limited broadcast does not reach it: a directed
// broadcast such as 192.168.1.255, one computer's own IPv4 or IPv6 address, or a host name looked
// up at each send (an address handed out by DHCP may change between two wakes).

enum class DestinationKind
{
    IPv4,     ///< dotted IPv4: a directed broadcast or a unicast address
    HostName, ///< letters, digits and hyphens in dot-separated labels, looked up at send time
    IPv6,     ///< an IPv6 address; a link-local one with "%interface" (fe80::1%eth0)
};

/// The kind of a destination text; nothing for a text that is neither (the empty text included).
/// A text that reads as IPv4 is never taken for a host name. An IPv6 address takes a scope
/// ("%interface") when, and only when, it is link-local: without one the system could not tell
/// which link is meant, and on any other address it would mean nothing. Whether the interface
/// exists is not asked here (see destinationInterfaceExists).
std::optional<DestinationKind> destinationKind(std::string_view text);

/// True unless the text names an interface ("%interface") that this machine does not have.
bool destinationInterfaceExists(std::string_view text);

/// True for a text resolveDestination may give that is an IPv6 address, scope included.
bool isIPv6Destination(std::string_view text);

/// The address to send to: the text itself when it is an address, else the first address the
/// system's resolver gives for the host name, IPv4 if it has any, IPv6 (a link-local one with its
/// scope) when it has none. Nothing when there is none, or when the scope names no interface.
std::optional<std::string> resolveDestination(const std::string& text);
