#include "core/net/onlinestatus.h"

#include "core/net/directprobe.h"
#include "core/net/listedmac.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"
#include "core/strings/stringtable.h"

#include <QHash>
#include <QSet>

namespace {

// The neighbours with this MAC on the local subnets.
QList<Neighbour> LocalNeighbours(const QList<Neighbour>& table, const QList<LocalSubnet>& subnets,
                                 const MacAddress& mac)
{
    QList<Neighbour> found;
    for (const Neighbour& neighbour : NeighboursWithMac(table, mac)) {
        if (InLocalSubnet(subnets, neighbour.address))
            found.append(neighbour);
    }
    return found;
}

bool AnyReachable(const QList<Neighbour>& neighbours)
{
    for (const Neighbour& neighbour : neighbours) {
        if (neighbour.state == NeighbourState::Reachable)
            return true;
    }
    return false;
}

QList<Neighbour> ReadTable()
{
    return ReadNeighbourTable().value_or(QList<Neighbour>{});
}

} // namespace

QString OnlineStatusText(OnlineStatus status)
{
    switch (status) {
    case OnlineStatus::Online:
        return LoadString(StringId::IDS_STATUS_ONLINE);
    case OnlineStatus::Offline:
        return LoadString(StringId::IDS_STATUS_OFFLINE);
    case OnlineStatus::Unknown:
        break;
    }
    return LoadString(StringId::IDS_STATUS_UNKNOWN);
}

StatusReport CheckOnlineStatus(const ComputerList& entries, const StatusOptions& options,
                               std::stop_token stop)
{
    StatusReport report;
    report.statuses.fill(OnlineStatus::Unknown, entries.size());
    const QList<LocalSubnet> subnets = LocalIPv4Subnets();
    if (subnets.isEmpty())
        return report;

    // The entries still open, by position, with their MACs.
    QHash<qsizetype, MacAddress> open;
    const QList<Neighbour> table = ReadTable();
    DirectProbe probe(options.sweep.nPort);
    QHash<IPv4, MacAddress> probed;
    bool bSweepNeeded = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].sn.isEmpty())
            continue;
        const std::optional<MacAddress> mac = ListedMac(entries[i]);
        if (!mac)
            continue;
        const QList<Neighbour> known = LocalNeighbours(table, subnets, *mac);
        if (AnyReachable(known)) {
            report.statuses[i] = OnlineStatus::Online;
            continue;
        }
        open.insert(i, *mac);
        if (known.isEmpty())
            bSweepNeeded = true;
        for (const Neighbour& neighbour : known) {
            if (!probed.contains(neighbour.address) && probe.send(neighbour.address))
                probed.insert(neighbour.address, neighbour.mac);
        }
    }
    if (open.isEmpty())
        return report;

    const auto start = std::chrono::steady_clock::now();
    if (bSweepNeeded) {
        report.nSweeps = 1;
        report.nProbesSent +=
            SendProbes(SweepTargets(subnets, options.nMaxSubnetAddresses), options.sweep, {}, stop);
    }
    const auto deadline = std::max(probed.isEmpty() ? start : start + options.recheck,
                                   std::chrono::steady_clock::now() + options.settle);
    for (;;) {
        const QList<IPv4> refusals = probe.takeRefusals();
        const QSet<IPv4> refused(refusals.cbegin(), refusals.cend());
        const QList<Neighbour> now = ReadTable();
        for (auto it = open.begin(); it != open.end();) {
            const QList<Neighbour> known = LocalNeighbours(now, subnets, it.value());
            bool bAnswered = AnyReachable(known);
            // A refusal counts only from an address that had and still has this MAC.
            for (const Neighbour& neighbour : known)
                bAnswered = bAnswered || (refused.contains(neighbour.address) &&
                                          probed.value(neighbour.address) == it.value());
            if (bAnswered) {
                report.statuses[it.key()] = OnlineStatus::Online;
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        if (open.isEmpty() || std::chrono::steady_clock::now() >= deadline)
            break;
        if (!SleepUnlessStopped(options.pollGap, stop))
            break;
    }
    report.nProbesSent += probe.probesSent();
    // Stopped early, the open ones stay unknown.
    if (!stop.stop_requested()) {
        for (auto it = open.cbegin(); it != open.cend(); ++it)
            report.statuses[it.key()] = OnlineStatus::Offline;
    }
    return report;
}
