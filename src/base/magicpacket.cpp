/*
 * Fills a fixed array with the wake payload and tracks how much of it is in use, so that
 * comparison covers just the used bytes.
 */
#include "base/magicpacket.h"

#include <algorithm>

bool MagicPacket::operator==(const MagicPacket& other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

MagicPacket buildMagicPacket(const MacAddress& etherAddr, const SecureOnPassword* password)
{
    MagicPacket magicpacket;
    auto& bytes = magicpacket.m_bytes;
    std::fill_n(bytes.begin(), 6, std::uint8_t{0xFF});
    // Counting from 1 puts the first copy at offset 6, right after the 0xFF bytes, and the
    // sixteenth at 96 to 101.
    for (size_t copy = 1; copy <= 16; ++copy)
        std::copy(etherAddr.begin(), etherAddr.end(), bytes.begin() + 6 * copy);
    magicpacket.m_size = kMagicPacketSize;
    if (password && password->length > 0) {
        // The cap keeps an oversized length from reading past the password's array. A length of 4
        // makes a packet of 106 bytes.
        const auto length = std::min(password->length, password->bytes.size());
        std::copy_n(password->bytes.begin(), length, bytes.begin() + kMagicPacketSize);
        magicpacket.m_size += length;
    }
    return magicpacket;
}
