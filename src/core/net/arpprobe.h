#pragma once

#include "base/socketholder.h"
#include "core/list/macaddress.h"
#include "core/net/ipv4.h"

#include <chrono>
#include <memory>
#include <QList>
#include <QString>
#include <set>

/// Asks computers by ARP whether they are still there, as the kernel does before it trusts a
/// neighbour again, but at once: the kernel keeps a computer that went away "reachable" for up to
/// about a minute. Each request goes to the MAC asked about, at the address it was last seen at,
/// from the interface whose subnet holds that address; only a reply from that MAC counts. Needs
/// CAP_NET_RAW (a packet socket). Not for sharing between threads.
class ArpProbe final
{
public:
    struct Target
    {
        IPv4 address = 0;
        MacAddress mac{};
    };

    /// Null, with error set, when the packet socket can't be opened.
    static std::unique_ptr<ArpProbe> open(QString& error);
    Q_DISABLE_COPY_MOVE(ArpProbe)

    /// Sends each target up to `tries` requests, `gap` apart, and stops asking a target once it
    /// has replied. The MACs that replied. A target that no local subnet holds is not asked.
    std::set<MacAddress> ask(const QList<Target>& targets, int tries,
                             std::chrono::milliseconds gap);
    /// Requests sent so far.
    int requestsSent() const { return m_sent; }

private:
    explicit ArpProbe(int fd)
        : m_socket(fd)
    {}
    /// Reads every reply waiting, for at most the time given.
    void readReplies(std::chrono::steady_clock::time_point until, std::set<MacAddress>& replied);

    SocketHolder m_socket;
    int m_sent = 0;
};
