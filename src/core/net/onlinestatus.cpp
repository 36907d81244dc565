#include "core/net/onlinestatus.h"

#include "core/list/macaddress.h"
#include "core/net/directprobe.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"
#include "core/net/statusmemory.h"
#include "core/strings/stringtable.h"

#include <QHash>
#include <QSet>
#include <stop_token>

namespace {

// The neighbours with this MAC on the local subnets.
QList<Neighbour> localNeighbours(const QList<Neighbour>& table, const QList<LocalSubnet>& subnets,
                                 const MacAddress& mac)
{
    QList<Neighbour> found;
    for (const Neighbour& neighbour : neighboursWithMac(table, mac)) {
        if (inLocalSubnet(subnets, neighbour.address))
            found.append(neighbour);
    }
    return found;
}

bool anyReachable(const QList<Neighbour>& neighbours)
{
    for (const Neighbour& neighbour : neighbours) {
        if (neighbour.state == NeighbourState::Reachable)
            return true;
    }
    return false;
}

QList<Neighbour> readTable()
{
    return readNeighbourTable().value_or(QList<Neighbour>{});
}

// The addresses to probe for a computer not confirmed lately: those the table gives, else the one
// the memory keeps from an earlier check.
QList<IPv4> addressesToProbe(const QList<Neighbour>& known, const QList<LocalSubnet>& subnets,
                             const MacAddress& mac, const StatusMemory* memory)
{
    QList<IPv4> addresses;
    for (const Neighbour& neighbour : known)
        addresses.append(neighbour.address);
    if (addresses.isEmpty() && memory) {
        const std::optional<IPv4> remembered = memory->addressOf(mac);
        if (remembered && inLocalSubnet(subnets, *remembered))
            addresses.append(*remembered);
    }
    return addresses;
}

// Keeps where the table has the MAC now, preferring an address that answered lately.
void rememberAddress(StatusMemory* memory, const QList<Neighbour>& known, const MacAddress& mac)
{
    if (!memory || known.isEmpty())
        return;
    IPv4 address = known.constFirst().address;
    for (const Neighbour& neighbour : known) {
        if (neighbour.state == NeighbourState::Reachable)
            address = neighbour.address;
    }
    memory->remember(mac, address);
}

// Sweeps the targets, and ends early once every computer still open has answered: the rest of
// the subnets need not be asked. The number of probes sent.
int sweepUntilAllAnswered(const QList<IPv4>& targets, const SweepOptions& options,
                          const QList<LocalSubnet>& subnets,
                          const QHash<qsizetype, MacAddress>& open, const std::stop_token& stop)
{
    std::stop_source sweepStop;
    const std::stop_callback forward(stop, [&sweepStop] { sweepStop.request_stop(); });
    const auto allAnswered = [&](int, int) {
        const QList<Neighbour> table = readTable();
        for (const MacAddress& mac : open) {
            if (!anyReachable(localNeighbours(table, subnets, mac)))
                return;
        }
        sweepStop.request_stop();
    };
    return sendProbes(targets, options, allAnswered, sweepStop.get_token());
}

} // namespace

QString onlineStatusText(OnlineStatus status)
{
    switch (status) {
    case OnlineStatus::Online:
        return loadString(StringId::IDS_STATUS_ONLINE);
    case OnlineStatus::Offline:
        return loadString(StringId::IDS_STATUS_OFFLINE);
    case OnlineStatus::Unknown:
        break;
    }
    return loadString(StringId::IDS_STATUS_UNKNOWN);
}

StatusReport checkOnlineStatus(const ComputerList& entries, const StatusOptions& options,
                               std::stop_token stop)
{
    StatusReport report;
    report.statuses.fill(OnlineStatus::Unknown, entries.size());
    const QList<LocalSubnet> subnets = localIPv4Subnets();
    if (subnets.isEmpty())
        return report;

    // The entries still open, by position, with their MACs.
    QHash<qsizetype, MacAddress> open;
    const QList<Neighbour> table = readTable();
    DirectProbe probe(options.sweep.port);
    QHash<IPv4, MacAddress> probed;
    bool sweepNeeded = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries[i].sn.isEmpty())
            continue;
        // Read as the list editor reads it: a status drawn from part of a MAC it marks as
        // unreadable would be another computer's.
        const std::optional<MacAddress> mac = parseMacAddress(entries[i].mac);
        if (!mac)
            continue;
        const QList<Neighbour> known = localNeighbours(table, subnets, *mac);
        rememberAddress(options.memory, known, *mac);
        if (anyReachable(known)) {
            report.statuses[i] = OnlineStatus::Online;
            continue;
        }
        open.insert(i, *mac);
        const QList<IPv4> addresses = addressesToProbe(known, subnets, *mac, options.memory);
        if (addresses.isEmpty())
            sweepNeeded = true;
        for (const IPv4 address : addresses) {
            if (!probed.contains(address) && probe.send(address))
                probed.insert(address, *mac);
        }
    }
    if (open.isEmpty())
        return report;

    const auto start = std::chrono::steady_clock::now();
    // A sweep asks every address of the subnets, each up to three times: with a memory, only
    // as often as it allows.
    if (sweepNeeded && (!options.memory || options.memory->claimSweep())) {
        report.sweeps = 1;
        report.probesSent += sweepUntilAllAnswered(
            sweepTargets(subnets, options.maxSubnetAddresses), options.sweep, subnets, open, stop);
    }
    const auto deadline = std::max(probed.isEmpty() ? start : start + options.recheck,
                                   std::chrono::steady_clock::now() + options.settle);
    for (;;) {
        const QList<IPv4> refusals = probe.takeRefusals();
        const QSet<IPv4> refused(refusals.cbegin(), refusals.cend());
        const QList<Neighbour> now = readTable();
        for (auto it = open.begin(); it != open.end();) {
            const QList<Neighbour> known = localNeighbours(now, subnets, it.value());
            rememberAddress(options.memory, known, it.value());
            bool answered = anyReachable(known);
            // A refusal counts only from an address that had and still has this MAC.
            for (const Neighbour& neighbour : known)
                answered = answered || (refused.contains(neighbour.address) &&
                                        probed.value(neighbour.address) == it.value());
            if (answered) {
                report.statuses[it.key()] = OnlineStatus::Online;
                it = open.erase(it);
            } else {
                ++it;
            }
        }
        if (open.isEmpty() || std::chrono::steady_clock::now() >= deadline)
            break;
        if (!sleepUnlessStopped(options.pollGap, stop))
            break;
    }
    report.probesSent += probe.probesSent();
    // Stopped early, the open ones stay unknown.
    if (!stop.stop_requested()) {
        for (auto it = open.cbegin(); it != open.cend(); ++it)
            report.statuses[it.key()] = OnlineStatus::Offline;
    }
    return report;
}
