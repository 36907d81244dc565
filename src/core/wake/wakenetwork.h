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
    virtual QList<QByteArray> LocalAddresses() = 0;
    /// Sends one magic packet from pszLocalAddress to the target; when it is not sent, nError
    /// gets the system's error number (0 when there is none).
    virtual SendOutcome Send(const char* pszLocalAddress, const MagicPacket& packet,
                             const MagicPacketTarget& target, int& nError) = 0;
};

class HttpPoster
{
public:
    virtual ~HttpPoster() = default;
    /// One request to the power-on service; see HttpPostForm. On false, failure says why.
    virtual bool Post(const QByteArray& strHost, const QByteArray& strObjectPath,
                      const QByteArray& csOptionalData, const QByteArray& strRefererPath,
                      QByteArray& csResponse, HttpFailure& failure) = 0;
};

/// The real network: the interfaces' addresses, and UDP datagrams.
class SystemPacketSender final : public PacketSender
{
public:
    /// Each send's outcome is written to the diagnostics' streams (see SendMagicPacketFrom).
    explicit SystemPacketSender(const SendDiagnostics& diagnostics = {})
        : m_diagnostics(diagnostics)
    {}
    QList<QByteArray> LocalAddresses() override;
    SendOutcome Send(const char* pszLocalAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& nError) override;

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
    bool Post(const QByteArray& strHost, const QByteArray& strObjectPath,
              const QByteArray& csOptionalData, const QByteArray& strRefererPath,
              QByteArray& csResponse, HttpFailure& failure) override;

private:
    HttpLimits m_limits;
};
