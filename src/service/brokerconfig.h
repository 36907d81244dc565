#pragma once

#include "service/inifile.h"

#include <QByteArray>
#include <QString>

/// Where and as whom the relay or a box logs in to the MQTT broker: the [Broker] section.
struct BrokerConfig
{
    QByteArray host;
    int port = 1883;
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
    bool operator==(const BrokerConfig&) const = default;
};

/// Reads the keys the file has; the others keep the values config holds (a fresh config's are the
/// defaults above). False, with error set, when Host is missing or a number is out of range.
bool readBrokerConfig(const IniFile& file, BrokerConfig& config, QString& error);
