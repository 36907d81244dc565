#pragma once

#include "core/list/macaddress.h"
#include "core/net/ipv4.h"

#include <chrono>
#include <optional>
#include <QByteArrayView>
#include <QList>

/// How sure the kernel is of a neighbour's hardware address.
enum class NeighbourState
{
    Reachable, ///< it answered within the kernel's reachable time
    Stale,     ///< known, but not confirmed lately (also while the kernel re-checks it)
    Permanent, ///< set by hand; never confirmed
};

/// One resolved IPv4 neighbour of the kernel's table.
struct Neighbour
{
    IPv4 address = 0;
    MacAddress mac{};
    int interface = 0;
    NeighbourState state = NeighbourState::Stale;
    /// How long ago the neighbour last answered; unknown when read from /proc.
    std::optional<std::chrono::milliseconds> confirmedAgo;
};

/// The kernel's resolved IPv4 neighbours, over rtnetlink, or from /proc/net/arp where netlink is
/// not to be had. Entries still being resolved or that failed are left out. Nothing when neither
/// can be read.
std::optional<QList<Neighbour>> readNeighbourTable();

/// The resolved entries of a /proc/net/arp text.
QList<Neighbour> parseProcNetArp(QByteArrayView text);

/// The neighbours in the table that have this hardware address.
QList<Neighbour> neighboursWithMac(const QList<Neighbour>& table, const MacAddress& mac);
