#pragma once

#include "core/wake/macaddress.h"

#include <array>
#include <QtGlobal>

/// The Wake-on-LAN payload: six bytes 0xFF, then the hardware address sixteen times.
inline constexpr int kMagicPacketSize = 6 + 16 * 6;
using MagicPacket = std::array<quint8, kMagicPacketSize>;

MagicPacket BuildMagicPacket(const MacAddress& etherAddr);
