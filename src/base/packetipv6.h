#pragma once

#include "base/packetbroadcast.h"

#include <netinet/in.h>
#include <optional>

// The magic packet over IPv6: to one computer's address, or to the link's all-nodes group.

/// The all-nodes group of a link: every IPv6 host on it listens.
inline constexpr char kAllNodes[] = "ff02::1";

/// The socket address of an IPv6 destination text ("2001:db8::7", "fe80::1%eth0") and port, the
/// scope's interface index in sin6_scope_id; nothing when it is no IPv6 address or its interface
/// does not exist.
std::optional<sockaddr_in6> makeIPv6Address(const char* text, std::uint16_t port);

/// Sends one magic packet to an IPv6 target from a socket of its own, not bound: the system picks
/// the source address. A multicast target leaves through its scope's interface, one hop only, so
/// it stays on that link. NotSent, with *error ENODEV, when the scope names no interface (0 when
/// the target can't be read); otherwise as sendMagicPacketFrom.
SendOutcome sendMagicPacketIPv6(const MagicPacket& packet, const MagicPacketTarget& target,
                                const SendDiagnostics& diagnostics = {}, int* error = nullptr);
