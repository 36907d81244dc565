#pragma once

#include "base/magicpacket.h"
#include "base/packetbroadcast.h"
#include "core/wake/httppostform.h"

#include <QByteArray>
#include <QList>

// The two ways out to the network that a power-on uses. The power-on flow talks to them only
// through these interfaces, so that tests can stand in for the network. Both may be called on a
// worker thread.

class PacketSender
{
public:
    virtual ~PacketSender() = default;
    /// The local IPv4 addresses to send from, dotted, in the system's order.
    virtual QList<QByteArray> readLocalAddresses() = 0;
    /// The interfaces to send to all IPv6 nodes on (see upIPv6Interfaces). A stand-in that only
    /// takes IPv4 sends may leave it: it has none.
    virtual QList<QByteArray> readIPv6Interfaces() { return {}; }
    /// Sends one magic packet from localAddress to the target; when it is not sent, error
    /// gets the system's error number (0 when there is none). An IPv6 target goes as
    /// sendMagicPacketIPv6 sends it, localAddress only naming the send.
    virtual SendOutcome send(const char* localAddress, const MagicPacket& packet,
                             const MagicPacketTarget& target, int& error) = 0;
};

class HttpPoster
{
public:
    virtual ~HttpPoster() = default;
    /// One request to the power-on service; see httpPostForm. On false, failure says why.
    virtual bool post(const QByteArray& host, const QByteArray& objectPath,
                      const QByteArray& optionalData, const QByteArray& refererPath,
                      QByteArray& response, HttpFailure& failure) = 0;
    /// As Post, within these limits, and ended early (as a failure) once proceed returns false.
    /// A stand-in that answers at once may leave it to Post.
    virtual bool postWithin(const HttpLimits& limits, const std::function<bool()>& proceed,
                            const QByteArray& host, const QByteArray& objectPath,
                            const QByteArray& optionalData, const QByteArray& refererPath,
                            QByteArray& response, HttpFailure& failure)
    {
        Q_UNUSED(limits)
        Q_UNUSED(proceed)
        return post(host, objectPath, optionalData, refererPath, response, failure);
    }
};

/// The real network: the interfaces' addresses, and UDP datagrams.
class SystemPacketSender final : public PacketSender
{
public:
    /// Each send's outcome is written to the diagnostics' streams (see sendMagicPacketFrom).
    explicit SystemPacketSender(const SendDiagnostics& diagnostics = {})
        : m_diagnostics(diagnostics)
    {}
    QList<QByteArray> readLocalAddresses() override;
    QList<QByteArray> readIPv6Interfaces() override;
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override;

private:
    SendDiagnostics m_diagnostics;
};

/// The real request, with libcurl.
class CurlHttpPoster final : public HttpPoster
{
public:
    explicit CurlHttpPoster(const HttpLimits& limits = {})
        : m_limits(limits)
    {}
    bool post(const QByteArray& host, const QByteArray& objectPath, const QByteArray& optionalData,
              const QByteArray& refererPath, QByteArray& response, HttpFailure& failure) override;
    bool postWithin(const HttpLimits& limits, const std::function<bool()>& proceed,
                    const QByteArray& host, const QByteArray& objectPath,
                    const QByteArray& optionalData, const QByteArray& refererPath,
                    QByteArray& response, HttpFailure& failure) override;

private:
    HttpLimits m_limits;
};
