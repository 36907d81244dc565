#include "base/packetoutlet.h"

#include "base/ipv4addresses.h"
#include "base/localaddresscache.h"

std::vector<std::string> SystemPacketOutlet::localAddresses()
{
    return upIPv4Addresses();
}

SendOutcome SystemPacketOutlet::send(const char* localAddress, const MagicPacket& packet,
                                     const MagicPacketTarget& target, int& error)
{
    return sendMagicPacketFrom(localAddress, packet, target, m_diagnostics, &error);
}

std::vector<std::string> CachedAddressOutlet::localAddresses()
{
    m_addresses.readEvents();
    return m_addresses.addresses();
}

SendOutcome CachedAddressOutlet::send(const char* localAddress, const MagicPacket& packet,
                                      const MagicPacketTarget& target, int& error)
{
    return sendMagicPacketFrom(localAddress, packet, target, m_diagnostics, &error);
}
