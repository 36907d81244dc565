/*
 * Polls the kernel's neighbour table until an entry with the wanted MAC counts as a fresh answer.
 * Each turn checks for a stop, judges the evidence, checks the limit, and only then sends new
 * probes, whose effect a later turn sees. Addresses found for the MAC collect in a set that
 * decides how to ask: while it is empty whole subnets are swept, afterwards just those addresses
 * are probed.
 */
#include "core/net/waitonline.h"

#include "core/net/directprobe.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"

#include <QSet>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// The kernel counts in ticks of ten milliseconds: an answer this much older than the start still
// came after it.
constexpr milliseconds kTickSlack{20};

} // namespace

WaitOutcome waitUntilOnline(const MacAddress& mac, const WaitOptions& options,
                            const WaitProgress& progress, std::stop_token stop)
{
    const auto start = Clock::now();
    const auto elapsed = [start] {
        return duration_cast<milliseconds>(Clock::now() - start);
    };
    WaitOutcome outcome;
    QList<LocalSubnet> subnets = localIPv4Subnets();
    if (subnets.isEmpty()) {
        outcome.result = WaitResult::NoNetwork;
        return outcome;
    }

    DirectProbe probe(options.sweep.port);
    QSet<IPv4> known;
    std::optional<Clock::time_point> lastProbe;
    std::optional<Clock::time_point> lastSweep;
    for (;;) {
        if (stop.stop_requested()) {
            outcome.result = WaitResult::Cancelled;
            outcome.took = elapsed();
            return outcome;
        }
        const milliseconds waited = elapsed();
        // A refusal is matched by address against the table entries below, which tie that address
        // to the MAC.
        const QList<IPv4> refusals = probe.takeRefusals();
        for (const Neighbour& neighbour :
             neighboursWithMac(readNeighbourTable().value_or(QList<Neighbour>{}), mac)) {
            if (!inLocalSubnet(subnets, neighbour.address))
                continue;
            known.insert(neighbour.address);
            // After 1000 ms of waiting, an entry confirmed 1015 ms ago still passes thanks to the
            // slack; one confirmed 1100 ms ago is from before the wait and doesn't.
            const bool confirmed = neighbour.state == NeighbourState::Reachable &&
                                   neighbour.confirmedAgo &&
                                   *neighbour.confirmedAgo <= waited + kTickSlack;
            if (confirmed || refusals.contains(neighbour.address)) {
                outcome.result = WaitResult::Online;
                // Waited 1000 ms and confirmed 300 ms ago gives 700 ms. The slack can push the
                // difference below zero, hence the floor.
                outcome.took = confirmed
                                   ? std::max(milliseconds(0), waited - *neighbour.confirmedAgo)
                                   : waited;
                outcome.address = dottedIPv4(neighbour.address);
                return outcome;
            }
        }
        // Tested after the table is read, so an answer that came during the last sleep still
        // counts and even a zero limit gets one look.
        if (waited >= options.limit)
            break;
        if (progress)
            progress(waited);

        const auto now = Clock::now();
        // Addresses are never dropped from the set, so once one is known the sweeps don't resume.
        if (!known.isEmpty() && (!lastProbe || now - *lastProbe >= options.probeGap)) {
            lastProbe = now;
            for (const IPv4 address : std::as_const(known))
                probe.send(address);
        }
        if (known.isEmpty() && (!lastSweep || now - *lastSweep >= options.sweepGap)) {
            lastSweep = now;
            // The networks may change while the computer starts.
            if (const QList<LocalSubnet> current = localIPv4Subnets(); !current.isEmpty())
                subnets = current;
            sendProbes(sweepTargets(subnets, options.maxSubnetAddresses), options.sweep, {}, stop);
        }
        // Measured afresh, since a sweep blocks this thread and may have used much of the time. A
        // stop during the sleep is picked up at the top of the loop.
        const milliseconds left = options.limit - elapsed();
        if (left > milliseconds(0))
            sleepUnlessStopped(std::min(options.pollGap, left), stop);
    }
    outcome.result = WaitResult::TimedOut;
    outcome.took = elapsed();
    return outcome;
}
