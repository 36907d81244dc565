#pragma once

#include "core/net/ipv4.h"

#include <QByteArray>
#include <QList>

/// One IPv4 network this machine sits on: an interface's address and its prefix.
struct LocalSubnet
{
    QByteArray interfaceName;
    IPv4 local = 0;
    int prefixLength = 32;

    IPv4 mask() const { return prefixLength == 0 ? 0 : ~IPv4(0) << (32 - prefixLength); }
    IPv4 network() const { return local & mask(); }
    IPv4 broadcast() const { return network() | ~mask(); }
    /// Every address of the subnet, its network and broadcast addresses included.
    quint64 size() const { return quint64(1) << (32 - prefixLength); }
    bool contains(IPv4 address) const { return (address & mask()) == network(); }
};

/// The subnets of the interfaces that are up, have a carrier and resolve neighbours (no loopback,
/// no point-to-point links), in the order the system lists them. Empty when there are none or the
/// system can't list its interfaces.
QList<LocalSubnet> localIPv4Subnets();

/// The addresses a sweep probes: every host address of each subnet of at most maxAddresses
/// addresses, without the network and broadcast addresses, without this machine's own addresses,
/// each once, in subnet order. Larger subnets are left out whole.
QList<IPv4> sweepTargets(const QList<LocalSubnet>& subnets, quint64 maxAddresses = 1024);

/// True when the address lies in one of the subnets.
bool inLocalSubnet(const QList<LocalSubnet>& subnets, IPv4 address);
