#pragma once

#include "core/list/macaddress.h"
#include "core/net/sweep.h"

#include <chrono>
#include <functional>
#include <QByteArray>
#include <stop_token>

struct WaitOptions
{
    /// How long to wait at most.
    std::chrono::milliseconds limit{std::chrono::seconds(120)};
    SweepOptions sweep;
    quint64 maxSubnetAddresses = 1024;
    /// How often the neighbour table is read.
    std::chrono::milliseconds pollGap{250};
    /// How often a known address of the computer is probed.
    std::chrono::milliseconds probeGap{1000};
    /// How often the local subnets are swept while no address of the computer is known.
    std::chrono::milliseconds sweepGap{3000};
};

enum class WaitResult
{
    Online,    ///< the MAC answered
    TimedOut,  ///< it did not answer within the limit
    NoNetwork, ///< no local IPv4 network is up: nothing to watch
    Cancelled, ///< stop was requested
};

struct WaitOutcome
{
    WaitResult result = WaitResult::TimedOut;
    /// From the start of the wait until the computer answered; the time waited otherwise.
    std::chrono::milliseconds took{0};
    /// Online: the dotted address it answered at.
    QByteArray address;
};

/// Called about every poll gap with the time waited so far.
using WaitProgress = std::function<void(std::chrono::milliseconds elapsed)>;

/// Watches for the computer with this MAC to answer on a local network, for up to the limit,
/// after a wake: only an answer newer than the start of the wait counts. Probes its known
/// addresses, and sweeps the local subnets while it has none. Blocks; may run on any thread, and
/// ends soon after stop is requested.
WaitOutcome waitUntilOnline(const MacAddress& mac, const WaitOptions& options = {},
                            const WaitProgress& progress = {}, std::stop_token stop = {});
