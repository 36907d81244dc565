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
    const QString listenKey = QStringLiteral("Relay/Listen");
    if (file.contains(listenKey) &&
        !ParseListenAddress(file.value(listenKey), config.listenAddress, config.nListenPort)) {
        strError = QStringLiteral("Relay/Listen must be an IPv4 address:port");
        return false;
    }
    constexpr qint64 kMaxPerMinute = 100'000'000;
    FailureLimiter::Limits& failures = config.failureLimits;
    if (!ReadBounded(file, QStringLiteral("Relay/AckTimeoutMs"), 100, 60'000, config.ackTimeout,
                     strError) ||
        !ReadBounded(file, QStringLiteral("Relay/RateLimitPerMinute"), 1, kMaxPerMinute,
                     config.nRateLimitPerMinute, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/MaxConnectionsPerIp"), 1, 100'000,
                     config.nMaxConnectionsPerIp, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinute"), 1, kMaxPerMinute,
                     failures.nPerAddress, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinutePerNetwork"), 1,
                     kMaxPerMinute, failures.nPerNetwork, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinuteOverall"), 1, kMaxPerMinute,
                     failures.nOverall, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/MaxConnections"), 0, kMaxConnections,
                     config.nMaxConnections, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/IdleTimeoutSeconds"), 1, 600, config.idleTimeout,
                     strError) ||
        !ReadBounded(file, QStringLiteral("Relay/RequestTimeoutSeconds"), 1, 600,
                     config.requestTimeout, strError) ||
        !ReadBounded(file, QStringLiteral("Relay/ConnectionMemoryBytes"), 4096, 1024 * 1024,
                     config.nConnectionMemoryBytes, strError) ||
        !ReadLogLevel(file, QStringLiteral("Relay/LogLevel"), config.logLevel, strError))
        return false;
    const QString proxiesKey = QStringLiteral("Relay/TrustedProxies");
    if (file.contains(proxiesKey) &&
        !ParseAddressList(file.value(proxiesKey), config.trustedProxies)) {
        strError = QStringLiteral("Relay/TrustedProxies must list IPv4 addresses");
        return false;
    }
    return ReadBrokerConfig(file, config.broker, strError);
}
