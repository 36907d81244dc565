#include "service/relayconfig.h"

#include <algorithm>
#include <arpa/inet.h>

namespace {

constexpr qint64 kMaxConnections = 100'000;

} // namespace

bool ParseListenAddress(const QString& text, QByteArray& address, quint16& nPort)
{
    const qsizetype nColon = text.lastIndexOf(u':');
    if (nColon <= 0)
        return false;
    const QByteArray host = text.left(nColon).toLatin1();
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.constData(), &parsed) != 1)
        return false;
    bool bOk = false;
    const uint nRead = text.mid(nColon + 1).toUInt(&bOk);
    if (!bOk || nRead > 65535)
        return false;
    address = host;
    nPort = quint16(nRead);
    return true;
}

bool ParseAddressList(const QString& text, QList<quint32>& addresses)
{
    QList<quint32> read;
    for (const QString& entry : text.split(u',', Qt::SkipEmptyParts)) {
        const QByteArray address = entry.trimmed().toLatin1();
        if (address.isEmpty())
            continue;
        in_addr parsed{};
        if (::inet_pton(AF_INET, address.constData(), &parsed) != 1)
            return false;
        read.append(ntohl(parsed.s_addr));
    }
    addresses = read;
    return true;
}

int ConnectionLimit(int nConfigured, quint64 nOpenFiles)
{
    const quint64 nRoom =
        nOpenFiles > kReservedFiles * 2 ? nOpenFiles - kReservedFiles : nOpenFiles / 2;
    const quint64 nMost = std::min<quint64>(nRoom, kMaxConnections);
    if (nConfigured <= 0)
        return int(std::max<quint64>(nMost, 1));
    return int(std::clamp<quint64>(quint64(nConfigured), 1, std::max<quint64>(nMost, 1)));
}

bool ReadRelayConfig(const IniFile& file, RelayConfig& config, QString& strError)
{
    const QString strListen =
        file.value(QStringLiteral("Relay/Listen"), QStringLiteral("0.0.0.0:8080"));
    if (!ParseListenAddress(strListen, config.listenAddress, config.nListenPort)) {
        strError = QStringLiteral("Relay/Listen must be an IPv4 address:port");
        return false;
    }
    qint64 nAckTimeout = 0, nRate = 0, nPerIp = 0, nConnections = 0, nIdle = 0, nRequest = 0,
           nMemory = 0, nFailedPerAddress = 0, nFailedPerNetwork = 0, nFailedOverall = 0;
    if (!ReadBoundedInt(file, QStringLiteral("Relay/AckTimeoutMs"), 3000, 100, 60'000, nAckTimeout,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/RateLimitPerMinute"), 10, 1, 100'000'000, nRate,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/MaxConnectionsPerIp"), 16, 1, 100'000, nPerIp,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/FailedOrdersPerMinute"), 10, 1, 100'000'000,
                        nFailedPerAddress, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/FailedOrdersPerMinutePerNetwork"), 20, 1,
                        100'000'000, nFailedPerNetwork, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/FailedOrdersPerMinuteOverall"), 100, 1,
                        100'000'000, nFailedOverall, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/MaxConnections"), 0, 0, kMaxConnections,
                        nConnections, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/IdleTimeoutSeconds"), 2, 1, 600, nIdle,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/RequestTimeoutSeconds"), 2, 1, 600, nRequest,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/ConnectionMemoryBytes"), 16 * 1024, 4096,
                        1024 * 1024, nMemory, strError))
        return false;
    config.ackTimeout = std::chrono::milliseconds(nAckTimeout);
    config.nRateLimitPerMinute = int(nRate);
    config.failureLimits = {int(nFailedPerAddress), int(nFailedPerNetwork), int(nFailedOverall)};
    config.nMaxConnectionsPerIp = int(nPerIp);
    config.nMaxConnections = int(nConnections);
    config.idleTimeout = std::chrono::seconds(nIdle);
    config.requestTimeout = std::chrono::seconds(nRequest);
    config.nConnectionMemoryBytes = int(nMemory);
    if (!ParseAddressList(file.value(QStringLiteral("Relay/TrustedProxies")),
                          config.trustedProxies)) {
        strError = QStringLiteral("Relay/TrustedProxies must list IPv4 addresses");
        return false;
    }
    return ReadBrokerConfig(file, config.broker, strError);
}
