#pragma once

#include "core/net/ipv4.h"
#include "core/net/sweep.h"

#include <memory>
#include <QHash>
#include <QList>

/// Probes single known addresses again and again, each from a socket of its own, and tells which
/// of them refused a probe: a host that refuses answered, so it is up. The probes are sent like a
/// sweep's (one hop, never routed). Not for sharing between threads.
class DirectProbe final
{
public:
    explicit DirectProbe(quint16 port = SweepOptions{}.port)
        : m_port(port)
    {}
    ~DirectProbe();
    Q_DISABLE_COPY_MOVE(DirectProbe)

    /// Sends one probe to the address; the first call opens its socket. False when nothing went.
    bool send(IPv4 address);
    /// The addresses that refused a probe since the last call.
    QList<IPv4> takeRefusals();
    int probesSent() const { return m_sent; }

private:
    quint16 m_port;
    QHash<IPv4, int> m_sockets;
    int m_sent = 0;
};
