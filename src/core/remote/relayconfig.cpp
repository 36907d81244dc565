/*
 * Reads the relay's settings from an ini file into a RelayConfig and stops at the first one that
 * fails. The listen address comes first, then the bounded numbers, then the broker's settings. A
 * failure can leave the config partly filled, so use it only after a true result.
 */
#include "core/remote/relayconfig.h"

#include <arpa/inet.h>

bool ParseListenAddress(const QString& text, QByteArray& address, quint16& nPort)
{
    const qsizetype nColon = text.lastIndexOf(u':');
    // Refuses both a missing colon (-1) and an empty host (0).
    if (nColon <= 0)
        return false;
    const QByteArray host = text.left(nColon).toLatin1();
    in_addr parsed{};
    // Accepts only the four-part dotted form, so a host name such as "localhost" fails.
    if (::inet_pton(AF_INET, host.constData(), &parsed) != 1)
        return false;
    bool bOk = false;
    const uint nRead = text.mid(nColon + 1).toUInt(&bOk);
    // An empty port fails the conversion and 70000 the range, while 0 passes. The outputs are
    // written only after this, so a failure leaves them untouched.
    if (!bOk || nRead > 65535)
        return false;
    address = host;
    nPort = quint16(nRead);
    return true;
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
           nMemory = 0;
    // The numbers in each call are the default, the lowest and the highest value. Nothing is
    // copied to the config until all the calls have succeeded.
    if (!ReadBoundedInt(file, QStringLiteral("Relay/AckTimeoutMs"), 3000, 100, 60'000, nAckTimeout,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/RateLimitPerMinute"), 10, 1, 100'000'000, nRate,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/MaxConnectionsPerIp"), 16, 1, 100'000, nPerIp,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/MaxConnections"), 1000, 1, 100'000,
                        nConnections, strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/IdleTimeoutSeconds"), 10, 1, 600, nIdle,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/RequestTimeoutSeconds"), 10, 1, 600, nRequest,
                        strError) ||
        !ReadBoundedInt(file, QStringLiteral("Relay/ConnectionMemoryBytes"), 16 * 1024, 4096,
                        1024 * 1024, nMemory, strError))
        return false;
    config.ackTimeout = std::chrono::milliseconds(nAckTimeout);
    // The int casts lose nothing: the largest bound above, 100'000'000, fits.
    config.nRateLimitPerMinute = int(nRate);
    config.nMaxConnectionsPerIp = int(nPerIp);
    config.nMaxConnections = int(nConnections);
    config.idleTimeout = std::chrono::seconds(nIdle);
    config.requestTimeout = std::chrono::seconds(nRequest);
    config.nConnectionMemoryBytes = int(nMemory);
    return ReadBrokerConfig(file, config.broker, strError);
}
