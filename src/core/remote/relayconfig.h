#pragma once

#include "core/remote/brokerconfig.h"

#include <algorithm>
#include <chrono>
#include <QByteArray>

/// The relay's file: [Relay] and [Broker].
struct RelayConfig
{
    /// Dotted IPv4 address and port to listen on; port 0 lets the system choose.
    QByteArray listenAddress = "0.0.0.0";
    quint16 nListenPort = 8080;
    /// How long an order waits for its box's acknowledgement.
    std::chrono::milliseconds ackTimeout{3000};
    /// Orders a minute one client address may place.
    int nRateLimitPerMinute = 10;
    int nMaxConnectionsPerIp = 16;
    int nMaxConnections = 1000;
    /// A connection that sends or takes nothing for this long is closed.
    std::chrono::seconds idleTimeout{10};
    /// The most a request may take to arrive whole, however steadily it trickles in; waiting
    /// for the box is not counted.
    std::chrono::seconds requestTimeout{10};
    /// The most memory one connection may use for its request; longer headers get an error.
    int nConnectionMemoryBytes = 16 * 1024;
    BrokerConfig broker;

    /// How long after its issue a box may still carry out an order: a margin short of the
    /// acknowledgement time-out, so that the ack of an order carried out at the last moment is
    /// still back in time, and a box clock a little ahead of the relay's does not turn a timely
    /// order into a wake after ERROR.
    std::chrono::milliseconds orderLife() const
    {
        return std::max(ackTimeout - std::chrono::milliseconds(500), ackTimeout / 2);
    }
};

/// Reads "address:port" (IPv4). False when it isn't that.
bool ParseListenAddress(const QString& text, QByteArray& address, quint16& nPort);

/// False, with strError set, for a missing broker host or a value out of range.
bool ReadRelayConfig(const IniFile& file, RelayConfig& config, QString& strError);
