#pragma once

#include "base/magicpacket.h"
#include "base/packetbroadcast.h"

#include <map>
#include <string>
#include <vector>

class LocalAddressCache;

/// Where the local road's packets leave this machine: its addresses and its sockets, or a stand-in
/// in tests. Both may be called on a worker thread.
class PacketOutlet
{
public:
    virtual ~PacketOutlet() = default;
    /// The local IPv4 addresses to send from, dotted, in the system's order.
    virtual std::vector<std::string> localAddresses() = 0;
    /// The interfaces to send to all IPv6 nodes on (see upIPv6Interfaces).
    virtual std::vector<std::string> ipv6Interfaces() = 0;
    /// Sends one magic packet from localAddress to the target; when it is not sent, error gets the
    /// system's error number (0 when there is none). An IPv6 target goes as sendMagicPacketIPv6
    /// sends it, localAddress only naming the send.
    virtual SendOutcome send(const char* localAddress, const MagicPacket& packet,
                             const MagicPacketTarget& target, int& error) = 0;
};

/// The real network: every interface that is up and not loopback, and UDP datagrams.
class SystemPacketOutlet final : public PacketOutlet
{
public:
    /// Each send's outcome is written to the diagnostics' streams (see sendMagicPacketFrom).
    explicit SystemPacketOutlet(const SendDiagnostics& diagnostics = {})
        : m_diagnostics(diagnostics)
    {}
    std::vector<std::string> localAddresses() override;
    std::vector<std::string> ipv6Interfaces() override;
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override;

private:
    SendDiagnostics m_diagnostics;
};

/// The real network, its addresses taken from a cache that follows the kernel's changes: for a
/// program that sends often and long, where asking the system for its addresses, or making a
/// socket, at each send would cost more than the send. Each address's socket is kept until the
/// address goes or a send from it fails. For the cache's thread only.
class CachedAddressOutlet final : public PacketOutlet
{
public:
    explicit CachedAddressOutlet(LocalAddressCache& addresses,
                                 const SendDiagnostics& diagnostics = {})
        : m_addresses(addresses)
        , m_diagnostics(diagnostics)
    {}
    ~CachedAddressOutlet() override;
    CachedAddressOutlet(const CachedAddressOutlet&) = delete;
    CachedAddressOutlet& operator=(const CachedAddressOutlet&) = delete;

    /// The cache's addresses, after whatever changes the kernel has told of.
    std::vector<std::string> localAddresses() override;
    /// Asked of the system at each call: the cache follows IPv4 addresses only.
    std::vector<std::string> ipv6Interfaces() override;
    /// An IPv6 target is sent from a socket of its own, not kept.
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override;

private:
    void closeSocket(std::map<std::string, int, std::less<>>::iterator socket);

    LocalAddressCache& m_addresses;
    SendDiagnostics m_diagnostics;
    /// Source address to its bound socket.
    std::map<std::string, int, std::less<>> m_sockets;
    unsigned long m_generation = 0;
};
