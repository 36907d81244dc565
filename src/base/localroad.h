#pragma once

#include "base/macbytes.h"
#include "base/packetbroadcast.h"
#include "base/secureon.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PacketOutlet;

// The local road, for the window, orbeck-cli and the box alike: the magic packet from every
// source address of this machine, so that it reaches the computer on whichever network it is.
// An IPv6 destination is one send instead, from the source the system picks; and on request the
// packet also goes to every IPv6 link's all-nodes group.

/// How the local road sends. The defaults are the window's: one packet from every local IPv4
/// address to the limited broadcast on the wake port.
struct LocalWakeOptions
{
    std::uint16_t port = 9;
    /// Dotted IPv4: the limited broadcast, a directed broadcast such as 192.168.1.255 (which a
    /// router may forward), or one computer's own address; one computer's IPv6 address (a
    /// link-local one with its "%interface"); or a host name, looked up once before the first send
    /// (see resolveDestination).
    std::string destination = kLimitedBroadcast;
    /// The SecureOn password the adapter wants after its address; none by default.
    std::optional<SecureOnPassword> password;
    /// Dotted local addresses to send from; empty: every local address. Not used for an IPv6
    /// destination.
    std::vector<std::string> sources;
    /// Also to ff02::1 (all nodes) on every interface that is up, not loopback and has IPv6, for
    /// a computer on an IPv6-only link.
    bool ipv6AllNodes = false;
    /// How many times each packet goes out, for networks that drop one.
    int repeat = 1;
    std::chrono::milliseconds repeatGap{100};
};

/// What one source address did with one packet.
struct SourceSend
{
    /// The dotted IPv4 source; kAnyIPv6Source for an IPv6 unicast; the interface's name for an
    /// all-nodes send.
    std::string localAddress;
    SendOutcome outcome = SendOutcome::NotSent;
    /// The system's error number when it was not sent; 0 when there is none.
    int error = 0;
};

/// How the sends name the IPv6 unicast's source, which the system picks: the unspecified address.
inline constexpr char kAnyIPv6Source[] = "::";

/// Sends the magic packet for address from each source, repeat rounds, repeatGap apart; to an
/// IPv6 destination, once a round from kAnyIPv6Source instead. With ipv6AllNodes, each round
/// then sends once on each IPv6 interface; when there is none, that is one NotSent send named
/// kAllNodes with the error ENODEV. A failed send does not stop the others. Every send in the
/// order made; empty when there is no source. A destination that names no address sends nothing:
/// each source is then NotSent with the error EHOSTUNREACH (ENODEV for an IPv6 address whose
/// interface does not exist).
std::vector<SourceSend> sendFromEverySource(PacketOutlet& outlet, const MacAddress& address,
                                            const LocalWakeOptions& options = {});

/// Each source whose send failed, once, in the order of the sends.
std::vector<SourceSend> failedSources(const std::vector<SourceSend>& sends);
