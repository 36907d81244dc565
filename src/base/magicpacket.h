#pragma once

#include "base/macbytes.h"
#include "base/secureon.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// The Wake-on-LAN payload: six bytes 0xFF, then the hardware address sixteen times, then the
/// SecureOn password when there is one (four or six bytes more).
inline constexpr int kMagicPacketSize = 6 + 16 * 6;
inline constexpr int kLongestMagicPacketSize = kMagicPacketSize + 6;

class MagicPacket
{
public:
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_size; }
    const std::uint8_t* begin() const { return m_bytes.data(); }
    const std::uint8_t* end() const { return m_bytes.data() + m_size; }
    bool operator==(const MagicPacket& other) const;

private:
    friend MagicPacket buildMagicPacket(const MacAddress&, const SecureOnPassword*);

    std::array<std::uint8_t, kLongestMagicPacketSize> m_bytes{};
    std::size_t m_size = 0;
};

/// The packet for etherAddr; with a password, that password follows the address.
MagicPacket buildMagicPacket(const MacAddress& etherAddr,
                             const SecureOnPassword* password = nullptr);
