/*
 * Implements the two network interfaces by forwarding to free functions, adding the diagnostics or
 * limits the object was built with. It keeps no address list of its own but asks again at each
 * call.
 */
#include "core/wake/wakenetwork.h"

#include "base/ipv6interfaces.h"
#include "core/wake/localaddresses.h"

QList<QByteArray> SystemPacketSender::readLocalAddresses()
{
    return localIPv4Addresses();
}

QList<QByteArray> SystemPacketSender::readIPv6Interfaces()
{
    QList<QByteArray> names;
    // fromStdString copies the characters, so the returned names do not depend on the strings
    // looped over here.
    for (const std::string& name : upIPv6Interfaces())
        names.append(QByteArray::fromStdString(name));
    return names;
}

SendOutcome SystemPacketSender::send(const char* localAddress, const MagicPacket& packet,
                                     const MagicPacketTarget& target, int& error)
{
    return sendMagicPacketFrom(localAddress, packet, target, m_diagnostics, &error);
}

bool CurlHttpPoster::post(const QByteArray& host, const QByteArray& objectPath,
                          const QByteArray& optionalData, const QByteArray& refererPath,
                          QByteArray& response, HttpFailure& failure)
{
    // Runs under the limits given at construction and passes no proceed callback, unlike
    // postWithin.
    return httpPostForm(host, objectPath, optionalData, refererPath, response, m_limits, &failure);
}

bool CurlHttpPoster::postWithin(const HttpLimits& limits, const std::function<bool()>& proceed,
                                const QByteArray& host, const QByteArray& objectPath,
                                const QByteArray& optionalData, const QByteArray& refererPath,
                                QByteArray& response, HttpFailure& failure)
{
    // The caller's limits replace m_limits for this request; the two are not combined.
    return httpPostForm(host, objectPath, optionalData, refererPath, response, limits, &failure,
                        proceed);
}
