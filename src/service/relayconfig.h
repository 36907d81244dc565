#pragma once

#include "service/brokerconfig.h"
#include "service/failurelimiter.h"
#include "service/logline.h"

#include <algorithm>
#include <chrono>
#include <QByteArray>
#include <QList>

/// The relay's file: [Relay] and [Broker].
struct RelayConfig
{
    /// Dotted IPv4 address and port to listen on; port 0 lets the system choose.
    QByteArray listenAddress = "0.0.0.0";
    quint16 listenPort = 8080;
    /// Where the metrics are served (GET /metrics); empty, the default, serves none.
    QByteArray metricsAddress;
    quint16 metricsPort = 0;
    /// Serves the page for phones and browsers at / beside the orders.
    bool webPage = false;
    /// The relay's own certificate chain and key (PEM): set both, and it speaks HTTPS alone.
    QString certFile;
    QString keyFile;
    /// How long an order waits for its box's acknowledgement.
    std::chrono::milliseconds ackTimeout{3000};
    /// Orders a minute one client address may place.
    int rateLimitPerMinute = 10;
    /// Status questions a minute one client address may ask, in a bucket apart from the orders':
    /// a window asks every 10 s while it is shown and every 5 s while it waits after a press, so
    /// 60 leave room for a few windows behind one address.
    int statusRateLimitPerMinute = 60;
    /// Failed orders a minute per client address, per /24 and over all clients.
    FailureLimiter::Limits failureLimits;
    int maxConnectionsPerIp = 16;
    /// 0: as many as the open-file limit leaves room for (see effectiveConnectionLimit()).
    int maxConnections = 0;
    /// A connection that sends or takes nothing for this long is closed, kept-alive ones too.
    std::chrono::seconds idleTimeout{2};
    /// The most a request may take to arrive whole, however steadily it trickles in; waiting
    /// for the box is not counted. An order is under 200 bytes.
    std::chrono::seconds requestTimeout{2};
    /// Reverse proxies whose X-Forwarded-For names the client (IPv4, host order); from any other
    /// peer the header is ignored.
    QList<quint32> trustedProxies;
    /// The most memory one connection may use for its request; longer headers get an error.
    int connectionMemoryBytes = 16 * 1024;
    /// Lines less urgent than this are not written.
    LogLevel logLevel = LogLevel::Info;
    BrokerConfig broker;

    bool operator==(const RelayConfig&) const = default;

    bool tls() const { return !certFile.isEmpty(); }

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
bool parseListenAddress(const QString& text, QByteArray& address, quint16& port);

/// Reads "a.b.c.d, e.f.g.h" (IPv4, host order). False when an entry is not such an address.
bool parseAddressList(const QString& text, QList<quint32>& addresses);

/// Open files the relay keeps for itself: the broker's socket, the listener, epoll, eventfds,
/// the log and what the libraries open.
constexpr quint64 kReservedFiles = 64;

/// The connections the relay takes at once: the configured number, or as many as openFiles
/// leaves room for when that is 0 or more than there is room for.
int effectiveConnectionLimit(int configured, quint64 openFiles);

/// Reads the keys the file has; the others keep the values config holds (a fresh config's are the
/// defaults above). False, with error set, for a missing broker host or a value out of range.
bool readRelayConfig(const IniFile& file, RelayConfig& config, QString& error);
