#pragma once

#include <QtGlobal>

class COrbeckDlg;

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
