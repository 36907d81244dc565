#pragma once

#include "wake/macaddress.h"

#include <array>
#include <QtGlobal>

class COrbeckDlg;

/// The Wake-on-LAN payload: six bytes 0xFF, then the hardware address sixteen times.
inline constexpr int kMagicPacketSize = 6 + 16 * 6;
using MagicPacket = std::array<quint8, kMagicPacketSize>;

MagicPacket BuildMagicPacket(const MacAddress& etherAddr);

/// What the power-on command hands to COrbeckDlg::SendMagicPacket for one local address.
struct MagicPacketParam
{
    /// Dotted text of one local IPv4 address.
    const char* pszLocalAddress = nullptr;
    /// The window whose m_pwszMac holds the MAC text.
    COrbeckDlg* pDlg = nullptr;
    /// UDP port the packet goes to; Linux refuses datagrams to port 0.
    quint16 nWakePort = 9;
};
