/*
 * Runs a scan as one blocking sequence: find the local subnets, probe their addresses, wait, then
 * read the neighbour table. Devices come from that table and not from the probes, so the wait has
 * to lie between the two, or late answers would be missed. Host names are looked up in one batch
 * before the device list is built.
 */
#include "core/net/networkscan.h"

#include "core/net/listedmac.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"

#include <algorithm>
#include <QMap>

namespace {

constexpr int kSettleSteps = 10;

} // namespace

ScanResult scanNetwork(const ComputerList& listed, const ScanOptions& options,
                       const ScanProgress& progress, std::stop_token stop)
{
    ScanResult result;
    const QList<LocalSubnet> subnets = localIPv4Subnets();
    result.networkUp = !subnets.isEmpty();
    if (!result.networkUp)
        return result;

    const QList<IPv4> targets = sweepTargets(subnets, options.maxSubnetAddresses);
    // Probes and wait steps share one scale: with 253 targets the total is 263, and the wait
    // reports 254 to 263.
    const int total = static_cast<int>(targets.size()) + kSettleSteps;
    result.probesSent = sendProbes(
        targets, options.sweep,
        [&](int sent, int) {
            if (progress)
                progress(sent, total);
        },
        stop);
    for (int step = 1; step <= kSettleSteps; ++step) {
        // The wait is cut into steps so that progress keeps moving: 700 ms makes ten steps of 70
        // ms.
        if (!sleepUnlessStopped(options.settle / kSettleSteps, stop))
            break;
        if (progress)
            progress(static_cast<int>(targets.size()) + step, total);
    }
    // A cancelled scan lists no devices, but still tells how many probes went out.
    result.cancelled = stop.stop_requested();
    if (result.cancelled)
        return result;

    // One device per address, even when the kernel knows it on two interfaces.
    QMap<IPv4, Neighbour> found;
    for (const Neighbour& neighbour : readNeighbourTable().value_or(QList<Neighbour>{})) {
        if (inLocalSubnet(subnets, neighbour.address))
            found.insert(neighbour.address, neighbour);
    }
    const QHash<IPv4, QString> names =
        lookUpHostNames(found.keys(), options.nameBound,
                        options.lookup ? options.lookup : ReverseLookup(systemReverseLookup));
    for (const Neighbour& neighbour : std::as_const(found)) {
        ScannedDevice device;
        device.address = dottedIPv4(neighbour.address);
        device.mac = neighbour.mac;
        device.hostName = names.value(neighbour.address);
        if (const ComputerEntry* entry = findListedMac(listed, neighbour.mac))
            device.listedName = entry->name;
        result.devices.append(device);
    }
    return result;
}
