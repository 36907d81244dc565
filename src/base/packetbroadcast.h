#pragma once

#include "base/magicpacket.h"

#include <cstdint>
#include <cstdio>
#include <sys/socket.h>

/// The limited broadcast: the packet leaves through the interface of the bound source address.
inline constexpr char kLimitedBroadcast[] = "255.255.255.255";

/// Where a magic packet goes.
struct MagicPacketTarget
{
    std::uint16_t port = 9;
    /// Dotted IPv4 text, or an IPv6 address with its "%interface" scope where it needs one (see
    /// destinationKind).
    const char* address = kLimitedBroadcast;
};

/// Where the outcome of a send is written, without a line break, and flushed; a null stream is
/// not written to.
struct SendDiagnostics
{
    FILE* out = stdout;
    FILE* err = stderr;
};

enum class SendOutcome
{
    Sent,       ///< "Magic packet send!" was written to out
    SendFailed, ///< "Magic packet send error: <errno>" was written to err
    NotSent,    ///< no socket, no broadcast permission or no bind: nothing sent, nothing written
};

/// Sends one magic packet as a UDP datagram from a socket with broadcast enabled, bound to
/// localAddress with a source port of the system's choice. When it is not sent, *error gets
/// the system's error number (0 for an address that can't be read). An IPv6 target goes as
/// sendMagicPacketIPv6 sends it; localAddress then only names the send.
SendOutcome sendMagicPacketFrom(const char* localAddress, const MagicPacket& packet,
                                const MagicPacketTarget& target = {},
                                const SendDiagnostics& diagnostics = {}, int* error = nullptr);

// The two halves of sendMagicPacketFrom, for a sender that keeps its sockets from one packet to
// the next.

/// The socket sendMagicPacketFrom sends from: UDP, broadcast enabled, bound to localAddress. -1
/// when it can't be made, with *error set as sendMagicPacketFrom sets it.
int openMagicPacketSocket(const char* localAddress, int* error = nullptr);
/// Sends one magic packet from a socket of openMagicPacketSocket, with the outcomes and the
/// diagnostics of sendMagicPacketFrom; NotSent, with *error 0, for a target that can't be read.
SendOutcome sendMagicPacketOn(int socket, const MagicPacket& packet,
                              const MagicPacketTarget& target = {},
                              const SendDiagnostics& diagnostics = {}, int* error = nullptr);
/// Sends one magic packet from socket to destination, with the outcomes and the diagnostics of
/// sendMagicPacketFrom.
SendOutcome sendMagicPacketTo(int socket, const MagicPacket& packet, const sockaddr* destination,
                              socklen_t destinationSize, const SendDiagnostics& diagnostics,
                              int* error);
