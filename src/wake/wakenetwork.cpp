/*
 * Forwards the sender's and the poster's calls to the real network functions, adding the packet's
 * port and the stored limits.
 */
#include "wake/wakenetwork.h"

#include "wake/localaddresses.h"
#include "wake/packetbroadcast.h"

QList<QByteArray> SystemPacketSender::LocalAddresses()
{
    return LocalIPv4Addresses();
}

void SystemPacketSender::Send(const char* pszLocalAddress, const MagicPacket& packet, quint16 nPort)
{
    // Only the port is set here; every other field keeps the default that MagicPacketTarget gives
    // it.
    MagicPacketTarget target;
    target.nPort = nPort;
    SendMagicPacketFrom(pszLocalAddress, packet, target);
}

bool CurlHttpPoster::Post(const QByteArray& strHost, const QByteArray& strObjectPath,
                          const QByteArray& csOptionalData, const QByteArray& strRefererPath,
                          QByteArray& csResponse)
{
    return HttpPostForm(strHost, strObjectPath, csOptionalData, strRefererPath, csResponse,
                        m_limits);
}
