/*
 * Supplies local addresses and sends packets, either asking the system afresh at each call or
 * working from a cache and a map of kept sockets. In the cached form, localAddresses drops the
 * sockets whose address has gone, while send opens one on first use and drops it after a failure.
 * Both change the map without a lock, so they must run on one thread.
 */
#include "base/packetoutlet.h"

#include "base/ipv4addresses.h"
#include "base/ipv6interfaces.h"
#include "base/localaddresscache.h"
#include "base/packetipv6.h"
#include "base/wakedestination.h"

#include <algorithm>
#include <unistd.h>

std::vector<std::string> SystemPacketOutlet::localAddresses()
{
    return upIPv4Addresses();
}

std::vector<std::string> SystemPacketOutlet::ipv6Interfaces()
{
    return upIPv6Interfaces();
}

SendOutcome SystemPacketOutlet::send(const char* localAddress, const MagicPacket& packet,
                                     const MagicPacketTarget& target, int& error)
{
    return sendMagicPacketFrom(localAddress, packet, target, m_diagnostics, &error);
}

CachedAddressOutlet::~CachedAddressOutlet()
{
    for (const auto& [address, socket] : m_sockets)
        ::close(socket);
}

std::vector<std::string> CachedAddressOutlet::localAddresses()
{
    m_addresses.readEvents();
    const std::vector<std::string>& addresses = m_addresses.addresses();
    // An unchanged generation skips the sweep, so repeated calls between address changes don't
    // search the list.
    if (m_addresses.generation() != m_generation) {
        // A socket bound to an address that has gone would send from nowhere.
        m_generation = m_addresses.generation();
        for (auto socket = m_sockets.begin(); socket != m_sockets.end();) {
            // The successor is taken first because closeSocket erases the entry and invalidates
            // its iterator; other map iterators stay valid.
            const auto next = std::next(socket);
            if (std::find(addresses.cbegin(), addresses.cend(), socket->first) == addresses.cend())
                closeSocket(socket);
            socket = next;
        }
    }
    return addresses;
}

std::vector<std::string> CachedAddressOutlet::ipv6Interfaces()
{
    return upIPv6Interfaces();
}

SendOutcome CachedAddressOutlet::send(const char* localAddress, const MagicPacket& packet,
                                      const MagicPacketTarget& target, int& error)
{
    // Tested before the lookup, so an IPv6 send never opens or uses a socket kept under
    // localAddress.
    if (target.address && isIPv6Destination(target.address))
        return sendMagicPacketIPv6(packet, target, m_diagnostics, &error);
    auto socket = m_sockets.find(std::string_view(localAddress));
    if (socket == m_sockets.end()) {
        const int made = openMagicPacketSocket(localAddress, &error);
        if (made < 0)
            return SendOutcome::NotSent;
        // Only valid descriptors are stored, so the destructor and closeSocket never see -1.
        socket = m_sockets.emplace(localAddress, made).first;
    }
    const SendOutcome outcome =
        sendMagicPacketOn(socket->second, packet, target, m_diagnostics, &error);
    // The next send tries a fresh socket rather than one that may be in a bad state.
    if (outcome != SendOutcome::Sent)
        closeSocket(socket);
    return outcome;
}

void CachedAddressOutlet::closeSocket(std::map<std::string, int, std::less<>>::iterator socket)
{
    ::close(socket->second);
    // Erased last, since the descriptor is read from this entry.
    m_sockets.erase(socket);
}
