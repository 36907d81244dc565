/*
 * Reads the broker section of an ini file into a BrokerConfig and checks that its keys fit
 * together. A list of brokers is split at commas, and each entry is parsed into a host and a port.
 * The first problem ends the reading with a message in error, and config may by then be partly
 * updated.
 */
#include "service/brokerconfig.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

bool parseEntry(QStringView entry, int defaultPort, BrokerAddress& address, QString& error)
{
    QStringView host = entry;
    QStringView port;
    bool hasPort = false;
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close < 0) {
            error = QStringLiteral("no ] after the IPv6 address");
            return false;
        }
        // For "[::1]:8883" close is 4, so the host is the 3 characters "::1" and rest is ":8883".
        host = entry.sliced(1, close - 1);
        const QStringView rest = entry.sliced(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                error = QStringLiteral("no : between the address and the port");
                return false;
            }
            port = rest.sliced(1);
            hasPort = true;
        }
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, host.toLatin1().constData(), &parsed) != 1) {
            error = QStringLiteral("not an IPv6 address between [ and ]");
            return false;
        }
    } else {
        // With two or more colons, as in "::1", the port could not be told from the address.
        if (entry.count(u':') > 1) {
            error = QStringLiteral("an IPv6 address goes between [ and ]");
            return false;
        }
        if (const qsizetype colon = entry.indexOf(u':'); colon >= 0) {
            host = entry.first(colon);
            port = entry.sliced(colon + 1);
            hasPort = true;
        }
    }
    // Also catches an empty entry, such as the one after a trailing comma, and ":1883".
    if (host.isEmpty() || host.contains(u' ')) {
        error = QStringLiteral("no host");
        return false;
    }
    address.host = host.toUtf8();
    address.port = defaultPort;
    if (hasPort) {
        bool ok = false;
        // A colon with nothing after it fails here too; it does not fall back to defaultPort.
        address.port = port.toInt(&ok);
        if (!ok || address.port < 1 || address.port > 65535) {
            error = QStringLiteral("the port is not from 1 to 65535");
            return false;
        }
    }
    return true;
}

} // namespace

bool parseBrokerHosts(const QString& text, int defaultPort, QList<BrokerAddress>& hosts,
                      QString& error)
{
    // Filled aside, so hosts stays as it was when a later entry fails.
    QList<BrokerAddress> read;
    for (const QStringView entry : QStringView(text).split(u',')) {
        BrokerAddress address;
        if (!parseEntry(entry.trimmed(), defaultPort, address, error)) {
            // Both values go in with one arg() call, so a "%2" inside the entry is not taken for a
            // placeholder.
            error = QStringLiteral("Broker/Hosts: \"%1\": %2").arg(entry.trimmed(), error);
            return false;
        }
        read.append(address);
    }
    hosts = read;
    return true;
}

bool readBrokerConfig(const IniFile& file, BrokerConfig& config, QString& error)
{
    const QString hostKey = QStringLiteral("Broker/Host");
    const QString hostsKey = QStringLiteral("Broker/Hosts");
    if (file.contains(hostKey) && file.contains(hostsKey)) {
        error = QStringLiteral("Broker/Host and Broker/Hosts: give one of them");
        return false;
    }
    config.host = file.value(hostKey, QString::fromUtf8(config.host)).toUtf8();
    // Read before the list, whose entries without a port take this one.
    if (!readBounded(file, QStringLiteral("Broker/Port"), 1, 65535, config.port, error) ||
        !readBounded(file, QStringLiteral("Broker/KeepAliveSeconds"), 5, 3600,
                     config.keepAliveSeconds, error))
        return false;
    // The form the file gives clears the other. Without this, a config read over an older one
    // could keep stale hosts, which addresses() prefers to host.
    if (file.contains(hostsKey)) {
        config.host.clear();
        if (!parseBrokerHosts(file.value(hostsKey), config.port, config.hosts, error))
            return false;
    } else if (file.contains(hostKey)) {
        config.hosts.clear();
    }
    // Tests the result, not the keys: a file with neither key passes when config already held a
    // broker.
    if (config.host.isEmpty() && config.hosts.isEmpty()) {
        error = QStringLiteral("Broker/Host is missing");
        return false;
    }
    const auto readText = [&file](const char* key, QByteArray& value) {
        value = file.value(QLatin1StringView(key), QString::fromUtf8(value)).toUtf8();
    };
    readText("Broker/User", config.user);
    readText("Broker/Password", config.password);
    readText("Broker/CaFile", config.caFile);
    readText("Broker/CertFile", config.certFile);
    readText("Broker/KeyFile", config.keyFile);
    if (config.certFile.isEmpty() != config.keyFile.isEmpty()) {
        error = QStringLiteral("Broker/CertFile and Broker/KeyFile go together");
        return false;
    }
    // tls() looks at CaFile alone, so a client certificate without it would come with a connection
    // that does not use TLS.
    if (!config.certFile.isEmpty() && !config.tls()) {
        error = QStringLiteral("Broker/CertFile needs Broker/CaFile");
        return false;
    }
    return true;
}
