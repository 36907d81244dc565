#include "base/magicpacket.h"

#include <algorithm>

MagicPacket buildMagicPacket(const MacAddress& etherAddr)
{
    MagicPacket magicpacket;
    std::fill_n(magicpacket.begin(), 6, std::uint8_t{0xFF});
    for (size_t copy = 1; copy <= 16; ++copy)
        std::copy(etherAddr.begin(), etherAddr.end(), magicpacket.begin() + 6 * copy);
    return magicpacket;
}
