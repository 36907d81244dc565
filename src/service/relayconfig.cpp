/*
 * Fills a RelayConfig from an IniFile and works out the connection limit. readRelayConfig takes
 * the keys in turn, leaves a member alone when its key is absent and stops at the first bad value.
 * Members read before that have changed already, so the config is to be used only when the result
 * is true. The two text parsers, in contrast, write to their outputs only on success.
 */
#include "service/relayconfig.h"

#include <algorithm>
#include <arpa/inet.h>

namespace {

// Also the highest value Relay/MaxConnections may have; it keeps the result of
// effectiveConnectionLimit within an int.
constexpr qint64 kMaxConnections = 100'000;

} // namespace

bool parseListenAddress(const QString& text, QByteArray& address, quint16& port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    // -1 is no colon, 0 an empty host: ":80" is refused.
    if (colon <= 0)
        return false;
    const QByteArray host = text.left(colon).toLatin1();
    in_addr parsed{};
    // Takes dotted IPv4 only, so "localhost:80" fails here.
    if (::inet_pton(AF_INET, host.constData(), &parsed) != 1)
        return false;
    bool ok = false;
    const uint read = text.mid(colon + 1).toUInt(&ok);
    // Checked before the cast to quint16, which would turn 70000 into 4464.
    if (!ok || read > 65535)
        return false;
    address = host;
    port = quint16(read);
    return true;
}

bool parseAddressList(const QString& text, QList<quint32>& addresses)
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

int effectiveConnectionLimit(int configured, quint64 openFiles)
{
    // With few open files half are kept back instead, as subtracting the reserve would leave
    // little or, being unsigned, wrap round.
    const quint64 room =
        openFiles > kReservedFiles * 2 ? openFiles - kReservedFiles : openFiles / 2;
    const quint64 most = std::min<quint64>(room, kMaxConnections);
    // 0 or less asks for as many as there is room for, but at least 1.
    if (configured <= 0)
        return int(std::max<quint64>(most, 1));
    // clamp needs an upper bound no lower than its lower one, so that is raised to 1 too.
    // Configured 500 with room for 200 gives 200.
    return int(std::clamp<quint64>(quint64(configured), 1, std::max<quint64>(most, 1)));
}

bool readRelayConfig(const IniFile& file, RelayConfig& config, QString& error)
{
    const QString listenKey = QStringLiteral("Relay/Listen");
    if (file.contains(listenKey) &&
        !parseListenAddress(file.value(listenKey), config.listenAddress, config.listenPort)) {
        error = QStringLiteral("Relay/Listen must be an IPv4 address:port");
        return false;
    }
    const QString metricsKey = QStringLiteral("Relay/MetricsListen");
    if (file.contains(metricsKey) &&
        !parseListenAddress(file.value(metricsKey), config.metricsAddress, config.metricsPort)) {
        error = QStringLiteral("Relay/MetricsListen must be an IPv4 address:port");
        return false;
    }
    const QString webPageKey = QStringLiteral("Relay/WebPage");
    if (file.contains(webPageKey)) {
        const QString value = file.value(webPageKey).trimmed().toLower();
        // Case doesn't matter, but "yes" or "1" is an error rather than false.
        if (value != u"true" && value != u"false") {
            error = QStringLiteral("Relay/WebPage must be true or false");
            return false;
        }
        config.webPage = value == u"true";
    }
    const QString certKey = QStringLiteral("Relay/CertFile");
    const QString keyKey = QStringLiteral("Relay/KeyFile");
    if (file.contains(certKey) || file.contains(keyKey)) {
        // An absent key reads as empty, so one key alone fails the comparison below, while two
        // empty values pass.
        config.certFile = file.value(certKey).trimmed();
        config.keyFile = file.value(keyKey).trimmed();
        // One without the other would serve plain HTTP where TLS was meant.
        if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
            error = QStringLiteral("Relay/CertFile and Relay/KeyFile go together");
            return false;
        }
    }
    constexpr qint64 kMaxPerMinute = 100'000'000;
    FailureLimiter::Limits& failures = config.failureLimits;
    // The chain stops at the first failure, so error tells of that key. A number is stored as a
    // count in the member's own unit, without conversion, so a key's unit must match its member's.
    if (!readBounded(file, QStringLiteral("Relay/AckTimeoutMs"), 100, 60'000, config.ackTimeout,
                     error) ||
        !readBounded(file, QStringLiteral("Relay/RateLimitPerMinute"), 1, kMaxPerMinute,
                     config.rateLimitPerMinute, error) ||
        !readBounded(file, QStringLiteral("Relay/StatusRateLimitPerMinute"), 1, kMaxPerMinute,
                     config.statusRateLimitPerMinute, error) ||
        !readBounded(file, QStringLiteral("Relay/MaxConnectionsPerIp"), 1, 100'000,
                     config.maxConnectionsPerIp, error) ||
        !readBounded(file, QStringLiteral("Relay/FailedOrdersPerMinute"), 1, kMaxPerMinute,
                     failures.perAddress, error) ||
        !readBounded(file, QStringLiteral("Relay/FailedOrdersPerMinutePerNetwork"), 1,
                     kMaxPerMinute, failures.perNetwork, error) ||
        !readBounded(file, QStringLiteral("Relay/FailedOrdersPerMinuteOverall"), 1, kMaxPerMinute,
                     failures.overall, error) ||
        !readBounded(file, QStringLiteral("Relay/MaxConnections"), 0, kMaxConnections,
                     config.maxConnections, error) ||
        !readBounded(file, QStringLiteral("Relay/IdleTimeoutSeconds"), 1, 600, config.idleTimeout,
                     error) ||
        !readBounded(file, QStringLiteral("Relay/RequestTimeoutSeconds"), 1, 600,
                     config.requestTimeout, error) ||
        !readBounded(file, QStringLiteral("Relay/ConnectionMemoryBytes"), 4096, 1024 * 1024,
                     config.connectionMemoryBytes, error) ||
        !readLogLevel(file, QStringLiteral("Relay/LogLevel"), config.logLevel, error))
        return false;
    const QString proxiesKey = QStringLiteral("Relay/TrustedProxies");
    // An empty value is a valid list and clears trustedProxies.
    if (file.contains(proxiesKey) &&
        !parseAddressList(file.value(proxiesKey), config.trustedProxies)) {
        error = QStringLiteral("Relay/TrustedProxies must list IPv4 addresses");
        return false;
    }
    return readBrokerConfig(file, config.broker, error);
}
