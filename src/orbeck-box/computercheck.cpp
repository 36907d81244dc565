/*
 * Decides each computer's status by the cheapest evidence that will do. A fresh confirmation in
 * the neighbour table settles it at once, a known local address gets an ARP request, and the rest
 * go to checkOnlineStatus(). Addresses found in the table are kept in m_memory, which outlives the
 * call, so that a computer that has dropped out of the table can still be asked directly.
 */
#include "orbeck-box/computercheck.h"

#include "core/net/arpprobe.h"
#include "core/net/localsubnets.h"
#include "core/net/neighbourtable.h"
#include "core/net/onlinestatus.h"

ComputerCheck::ComputerCheck()
    : m_memory(kSweepGap)
    , m_arp(ArpProbe::open(m_arpError))
{}

ComputerCheck::~ComputerCheck() = default;

bool ComputerCheck::canAskByArp(QString* reason) const
{
    if (reason)
        *reason = m_arpError;
    return m_arp != nullptr;
}

std::map<MacAddress, BoxStatus> ComputerCheck::check(const QList<MacAddress>& macs)
{
    std::map<MacAddress, BoxStatus> statuses;
    for (const MacAddress& mac : macs)
        statuses[mac] = BoxStatus::Unknown;
    const QList<LocalSubnet> subnets = localIPv4Subnets();
    if (subnets.isEmpty())
        return statuses;
    // An unreadable table counts as an empty one; remembered addresses can still be asked.
    const QList<Neighbour> table = readNeighbourTable().value_or(QList<Neighbour>{});

    QList<ArpProbe::Target> arpTargets;
    ComputerList forKernel;
    for (const MacAddress& mac : macs) {
        std::optional<IPv4> address;
        bool confirmedLately = false;
        for (const Neighbour& neighbour : neighboursWithMac(table, mac)) {
            if (!inLocalSubnet(subnets, neighbour.address))
                continue;
            // The first local address stands until a Reachable one replaces it: .5 not Reachable,
            // then .9 Reachable, gives .9.
            if (!address || neighbour.state == NeighbourState::Reachable)
                address = neighbour.address;
            // Confirmed 2 s ago is enough for Online; 5 s ago, or with no age known, still needs a
            // probe.
            confirmedLately = confirmedLately || (neighbour.state == NeighbourState::Reachable &&
                                                  neighbour.confirmedAgo &&
                                                  *neighbour.confirmedAgo <= kTrustedConfirmation);
        }
        if (address)
            m_memory.remember(mac, *address);
        else
            address = m_memory.addressOf(mac);
        // A remembered address may belong to a network the box has since left, so it is held
        // against the current subnets before it is asked.
        if (confirmedLately)
            statuses[mac] = BoxStatus::Online;
        else if (m_arp && address && inLocalSubnet(subnets, *address))
            arpTargets.append({*address, mac});
        else
            forKernel.append(ComputerEntry{QString(), formatMacAddress(mac), QString()});
    }

    if (!arpTargets.isEmpty()) {
        const std::set<MacAddress> replied = m_arp->ask(arpTargets, kArpTries, kArpGap);
        // Silence after the tries means Offline, not Unknown.
        for (const ArpProbe::Target& target : std::as_const(arpTargets))
            statuses[target.mac] =
                replied.count(target.mac) ? BoxStatus::Online : BoxStatus::Offline;
    }
    // No address known yet (or no ARP of its own): the kernel's table, single probes and, as often
    // as the memory allows, a sweep of the subnets find it.
    if (!forKernel.isEmpty()) {
        StatusOptions options;
        options.memory = &m_memory;
        const StatusReport report = checkOnlineStatus(forKernel, options);
        // Statuses are matched to computers by position; a report shorter than the list leaves
        // Unknown.
        for (qsizetype i = 0; i < forKernel.size(); ++i) {
            const OnlineStatus status = report.statuses.value(i, OnlineStatus::Unknown);
            statuses[*parseMacAddress(forKernel[i].mac)] =
                status == OnlineStatus::Online    ? BoxStatus::Online
                : status == OnlineStatus::Offline ? BoxStatus::Offline
                                                  : BoxStatus::Unknown;
        }
    }
    return statuses;
}
