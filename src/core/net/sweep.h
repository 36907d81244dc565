#pragma once

#include "core/net/ipv4.h"

#include <functional>
#include <QList>
#include <stop_token>

/// How a sweep sends.
struct SweepOptions
{
    /// The pace: no more probes than this in any second.
    int probesPerSecond = 500;
    /// The port each probe goes to: the discard port, which nothing should answer but the host's
    /// own refusal.
    quint16 port = 9;
};

/// Called now and then during a sweep, and once at its end, with how many of total probes went.
using SweepProgress = std::function<void(int sent, int total)>;

/// Sends one empty UDP datagram to each target, paced, so that the kernel resolves each address
/// and fills its neighbour table. The datagrams are never routed through a gateway and live for
/// one hop, so nothing leaves the directly connected networks. Needs no privileges. Ends early,
/// between two probes, when stop is requested. The number of probes sent.
int sendProbes(const QList<IPv4>& targets, const SweepOptions& options = {},
               const SweepProgress& progress = {}, std::stop_token stop = {});

/// Sleeps for duration, or less when stop is requested first. False when it was.
bool sleepUnlessStopped(std::chrono::steady_clock::duration duration, const std::stop_token& stop);
