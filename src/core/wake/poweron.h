#pragma once

#include "core/list/computerentry.h"
#include "core/wake/httpfailure.h"
#include "core/wake/localwake.h"

#include <optional>
#include <QByteArray>
#include <QList>

class HttpPoster;
class PacketSender;
class ProfileStore;

// One press of "开机", whoever presses: look the computer up, then wake it by the local road (a
// magic packet from every local IPv4 address) or by the remote road (the power-on service, which
// has the box on the computer's LAN send it).

enum class PowerOnRoad
{
    Local,
    Remote,
};

/// A computer looked up and its road chosen, with the settings the road needs; nothing sent yet.
struct PowerOnPlan
{
    bool listed = false;
    ComputerEntry entry;
    /// entry.mac read once, as the list reads it; nothing when it can't be read (an imported list
    /// or a hand-edited store may hold anything).
    std::optional<MacAddress> address;
    PowerOnRoad road = PowerOnRoad::Local;
    /// Local road: where the packets go.
    quint16 wakePort = 9;
    /// Local road: also to all IPv6 nodes on each IPv6 interface (the WakeIPv6 setting).
    bool ipv6AllNodes = false;
    /// Remote road: the ServiceHost setting as stored (see ServiceAddress); empty when not set.
    QByteArray serviceHost;

    /// The tip about the power-on box comes before a local wake.
    bool tipDue() const { return listed && road == PowerOnRoad::Local; }
};

enum class PowerOnResult
{
    NotListed,      ///< no stored computer has that name: nothing happened
    BadMac,         ///< local road: the MAC can't be read, so nothing was sent
    PacketsSent,    ///< local road: one packet from each local address (see PowerOnOutcome::sent)
    NothingSent,    ///< local road: no local IPv4 address, or every send failed
    NoService,      ///< remote road: no service is set, so nothing was sent
    BadService,     ///< remote road: the service setting can't be read; nothing was sent
    ServiceSuccess, ///< remote road: the service answered the success word
    ServiceError,   ///< remote road: the service answered the error word
    ServiceOther,   ///< remote road: the service answered something else
    ExchangeFailed, ///< remote road: no answer (refused, timed out, another status, too long)
};

struct PowerOnOutcome
{
    PowerOnResult result = PowerOnResult::NotListed;
    PowerOnPlan plan;
    /// Local road: each local address in the system's order.
    QList<PacketSent> sent;
    /// Remote road: the reply as read.
    QByteArray reply;
    /// Remote road: the service as asked ("http://host:port"), or why the setting was refused.
    QString service;
    /// ExchangeFailed: why.
    HttpFailure failure;
};

/// The local road's plan for a hardware address given outright, not looked up: entry.mac holds it
/// in the list's form, and the plan is not listed.
PowerOnPlan planForAddress(const MacAddress& address);

class PowerOnFlow final
{
public:
    PowerOnFlow(PacketSender& packetSender, HttpPoster& httpPoster);

    /// Looks up the first stored entry named name, with its delivery options, and chooses its
    /// road: remote with an SN, local without. Reads the store only.
    PowerOnPlan prepare(const ProfileStore& store, const QString& name) const;
    /// Sends what the plan says, the local road as the window sends (from every local address,
    /// once, to the broadcast on the plan's wake port, unless the computer's options say where
    /// and on which port; with its SecureOn password, if any; and to all IPv6 nodes when the plan
    /// says so). Blocks for as long as the exchange
    /// with the service may take; touches no store, so it may run on a worker thread.
    PowerOnOutcome run(const PowerOnPlan& plan) const;
    /// As run, with the local road sending as the options say (the plan's wake port is not used).
    PowerOnOutcome run(const PowerOnPlan& plan, const LocalWakeOptions& options) const;
    /// Both steps at once, for callers that show no tip in between.
    PowerOnOutcome powerOn(const ProfileStore& store, const QString& name) const;

private:
    PowerOnOutcome runLocal(const PowerOnPlan& plan, const LocalWakeOptions& options) const;
    PowerOnOutcome runRemote(const PowerOnPlan& plan) const;

    PacketSender& m_packetSender;
    HttpPoster& m_httpPoster;
};
