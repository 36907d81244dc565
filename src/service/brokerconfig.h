#pragma once

#include "service/inifile.h"

#include <QByteArray>
#include <QList>
#include <QString>

/// One broker the programs may log in to.
struct BrokerAddress
{
    QByteArray host;
    int port = 1883;
    bool operator==(const BrokerAddress&) const = default;
};

/// Where and as whom the relay or a box logs in to the MQTT broker: the [Broker] section.
struct BrokerConfig
{
    QByteArray host;
    int port = 1883;
    /// Brokers tried in turn (Hosts); empty: the one at host and port.
    QList<BrokerAddress> hosts;
    QByteArray user;
    /// Never logged.
    QByteArray password;
    /// Set: TLS, checking the broker's certificate against this authority.
    QByteArray caFile;
    /// Optional client certificate and its key, for brokers that ask for one.
    QByteArray certFile;
    QByteArray keyFile;
    int keepAliveSeconds = 30;

    bool tls() const { return !caFile.isEmpty(); }
    QList<BrokerAddress> addresses() const
    {
        return hosts.isEmpty() ? QList<BrokerAddress>{{host, port}} : hosts;
    }
    bool operator==(const BrokerConfig&) const = default;
};

/// Reads the keys the file has; the others keep the values config holds (a fresh config's are the
/// defaults above). False, with error set, when neither Host nor Hosts is there, both are, an
/// entry of Hosts can't be read, or a number is out of range.
bool readBrokerConfig(const IniFile& file, BrokerConfig& config, QString& error);

/// Reads "host:port, [v6]:port, host": an entry without a port takes defaultPort. False, with
/// error set, for an empty list or entry, a port out of range, or an IPv6 address without
/// brackets.
bool parseBrokerHosts(const QString& text, int defaultPort, QList<BrokerAddress>& hosts,
                      QString& error);
