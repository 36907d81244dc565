#pragma once

#include "core/net/ipv4.h"

#include <chrono>
#include <functional>
#include <QHash>
#include <QList>
#include <QString>

/// One reverse lookup: the host name of an address, empty when there is none.
using ReverseLookup = std::function<QString(IPv4)>;

/// The system resolver's answer, by getnameinfo; its DNS tries are kept short.
QString systemReverseLookup(IPv4 address);

/// The host names of the addresses that the lookup gives within bound, looked up side by side.
/// Returns after bound at the latest, even when a resolver hangs: a lookup still running then is
/// left to end by itself, and its answer is dropped.
QHash<IPv4, QString> lookUpHostNames(const QList<IPv4>& addresses, std::chrono::milliseconds bound,
                                     const ReverseLookup& lookup = systemReverseLookup);
