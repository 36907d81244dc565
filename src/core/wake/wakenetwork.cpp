#include "core/wake/wakenetwork.h"

#include "core/wake/localaddresses.h"

QList<QByteArray> SystemPacketSender::LocalAddresses()
{
    return LocalIPv4Addresses();
}

SendOutcome SystemPacketSender::Send(const char* pszLocalAddress, const MagicPacket& packet,
                                     const MagicPacketTarget& target, int& nError)
{
    return SendMagicPacketFrom(pszLocalAddress, packet, target, m_diagnostics, &nError);
}

bool CurlHttpPoster::Post(const QByteArray& strHost, const QByteArray& strObjectPath,
                          const QByteArray& csOptionalData, const QByteArray& strRefererPath,
                          QByteArray& csResponse, HttpFailure& failure)
{
    return HttpPostForm(strHost, strObjectPath, csOptionalData, strRefererPath, csResponse,
                        m_limits, &failure);
}
