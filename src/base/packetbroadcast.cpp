/*
 * Sends a magic packet as a UDP datagram and reports the outcome with the system's error number.
 * sendMagicPacketFrom covers the whole path: an IPv6 target goes to its own sender, and any other
 * gets a fresh socket, bound to the local address, for a single send. A caller that wants to reuse
 * a socket opens it with openMagicPacketSocket and then calls sendMagicPacketOn for each target.
 * Both IPv4 ways end in sendMagicPacketTo, the one place here that sends and writes the
 * diagnostics.
 */
#include "base/packetbroadcast.h"

#include "base/packetipv6.h"
#include "base/socketholder.h"
#include "base/wakedestination.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool makeAddress(const char* dotted, std::uint16_t port, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton returns 1 only for a complete dotted address, so a host name is refused here. A
    // null text is refused before the call.
    return dotted && ::inet_pton(AF_INET, dotted, &address.sin_addr) == 1;
}

} // namespace

int openMagicPacketSocket(const char* localAddress, int* errorOut)
{
    int unused = 0;
    // A null errorOut is replaced by a local, so the code below can store an error without
    // testing. The 0 set next remains when the address text can't be read, since no system call
    // has failed then.
    int& lastError = errorOut ? *errorOut : unused;
    lastError = 0;
    sockaddr_in local;
    if (!makeAddress(localAddress, 0, local))
        return -1;
    // The socket is closed before returning, which may change errno: it is kept at once.
    const auto failed = [&lastError] {
        lastError = errno;
        return -1;
    };
    SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return failed();
    // Without SO_BROADCAST the system refuses a send to a broadcast address.
    const int optVal = 1;
    if (::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &optVal, sizeof optVal) != 0)
        return failed();
    // The local port is 0, so the system picks a free one; the address fixes the source the packet
    // carries.
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return failed();
    // From here the caller owns the descriptor and must close it; on the failure paths the holder
    // still does.
    return sock.release();
}

SendOutcome sendMagicPacketOn(int socket, const MagicPacket& packet,
                              const MagicPacketTarget& target, const SendDiagnostics& diagnostics,
                              int* errorOut)
{
    int unused = 0;
    int& lastError = errorOut ? *errorOut : unused;
    lastError = 0;
    sockaddr_in destination;
    if (!makeAddress(target.address, target.port, destination))
        return SendOutcome::NotSent;
    return sendMagicPacketTo(socket, packet, reinterpret_cast<const sockaddr*>(&destination),
                             sizeof destination, diagnostics, &lastError);
}

SendOutcome sendMagicPacketTo(int socket, const MagicPacket& packet, const sockaddr* destination,
                              socklen_t destinationSize, const SendDiagnostics& diagnostics,
                              int* errorOut)
{
    int unused = 0;
    int& lastError = errorOut ? *errorOut : unused;
    lastError = 0;
    if (::sendto(socket, packet.data(), packet.size(), 0, destination, destinationSize) < 0) {
        // Copied before the stdio calls below, which may change errno.
        const int error = errno;
        lastError = error;
        if (diagnostics.err) {
            std::fprintf(diagnostics.err, "Magic packet send error: %d", error);
            std::fflush(diagnostics.err);
        }
        return SendOutcome::SendFailed;
    }
    if (diagnostics.out) {
        std::fputs("Magic packet send!", diagnostics.out);
        std::fflush(diagnostics.out);
    }
    return SendOutcome::Sent;
}

SendOutcome sendMagicPacketFrom(const char* localAddress, const MagicPacket& packet,
                                const MagicPacketTarget& target, const SendDiagnostics& diagnostics,
                                int* errorOut)
{
    int unused = 0;
    int& lastError = errorOut ? *errorOut : unused;
    lastError = 0;
    if (isIPv6Destination(target.address ? target.address : ""))
        return sendMagicPacketIPv6(packet, target, diagnostics, &lastError);
    // An unreadable target sends nothing before any socket is made.
    sockaddr_in destination;
    // Only a check: sendMagicPacketOn reads the target again for the send itself.
    if (!makeAddress(target.address, target.port, destination))
        return SendOutcome::NotSent;
    const SocketHolder sock(openMagicPacketSocket(localAddress, &lastError));
    // A socket that can't be opened or bound counts as NotSent, while a refused sendto is
    // SendFailed. lastError keeps what the opener stored.
    if (sock.get() < 0)
        return SendOutcome::NotSent;
    return sendMagicPacketOn(sock.get(), packet, target, diagnostics, &lastError);
}
