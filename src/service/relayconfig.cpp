#include "service/relayconfig.h"

#include <algorithm>
#include <arpa/inet.h>

namespace {

constexpr qint64 kMaxConnections = 100'000;

} // namespace

bool ParseListenAddress(const QString& text, QByteArray& address, quint16& port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    const QByteArray host = text.left(colon).toLatin1();
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.constData(), &parsed) != 1)
        return false;
    bool ok = false;
    const uint read = text.mid(colon + 1).toUInt(&ok);
    if (!ok || read > 65535)
        return false;
    address = host;
    port = quint16(read);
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

int ConnectionLimit(int configured, quint64 openFiles)
{
    const quint64 room =
        openFiles > kReservedFiles * 2 ? openFiles - kReservedFiles : openFiles / 2;
    const quint64 most = std::min<quint64>(room, kMaxConnections);
    if (configured <= 0)
        return int(std::max<quint64>(most, 1));
    return int(std::clamp<quint64>(quint64(configured), 1, std::max<quint64>(most, 1)));
}

bool ReadRelayConfig(const IniFile& file, RelayConfig& config, QString& error)
{
    const QString listenKey = QStringLiteral("Relay/Listen");
    if (file.contains(listenKey) &&
        !ParseListenAddress(file.value(listenKey), config.listenAddress, config.listenPort)) {
        error = QStringLiteral("Relay/Listen must be an IPv4 address:port");
        return false;
    }
    constexpr qint64 kMaxPerMinute = 100'000'000;
    FailureLimiter::Limits& failures = config.failureLimits;
    if (!ReadBounded(file, QStringLiteral("Relay/AckTimeoutMs"), 100, 60'000, config.ackTimeout,
                     error) ||
        !ReadBounded(file, QStringLiteral("Relay/RateLimitPerMinute"), 1, kMaxPerMinute,
                     config.rateLimitPerMinute, error) ||
        !ReadBounded(file, QStringLiteral("Relay/MaxConnectionsPerIp"), 1, 100'000,
                     config.maxConnectionsPerIp, error) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinute"), 1, kMaxPerMinute,
                     failures.perAddress, error) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinutePerNetwork"), 1,
                     kMaxPerMinute, failures.perNetwork, error) ||
        !ReadBounded(file, QStringLiteral("Relay/FailedOrdersPerMinuteOverall"), 1, kMaxPerMinute,
                     failures.overall, error) ||
        !ReadBounded(file, QStringLiteral("Relay/MaxConnections"), 0, kMaxConnections,
                     config.maxConnections, error) ||
        !ReadBounded(file, QStringLiteral("Relay/IdleTimeoutSeconds"), 1, 600, config.idleTimeout,
                     error) ||
        !ReadBounded(file, QStringLiteral("Relay/RequestTimeoutSeconds"), 1, 600,
                     config.requestTimeout, error) ||
        !ReadBounded(file, QStringLiteral("Relay/ConnectionMemoryBytes"), 4096, 1024 * 1024,
                     config.connectionMemoryBytes, error) ||
        !ReadLogLevel(file, QStringLiteral("Relay/LogLevel"), config.logLevel, error))
        return false;
    const QString proxiesKey = QStringLiteral("Relay/TrustedProxies");
    if (file.contains(proxiesKey) &&
        !ParseAddressList(file.value(proxiesKey), config.trustedProxies)) {
        error = QStringLiteral("Relay/TrustedProxies must list IPv4 addresses");
        return false;
    }
    return ReadBrokerConfig(file, config.broker, error);
}
