#pragma once

#include "base/macbytes.h"

#include <array>
#include <cstdint>

/// The Wake-on-LAN payload: six bytes 0xFF, then the hardware address sixteen times.
inline constexpr int kMagicPacketSize = 6 + 16 * 6;
using MagicPacket = std::array<std::uint8_t, kMagicPacketSize>;

MagicPacket buildMagicPacket(const MacAddress& etherAddr);
