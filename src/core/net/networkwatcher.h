#pragma once

#include "core/net/networkscan.h"
#include "core/net/onlinestatus.h"
#include "core/net/statusmemory.h"
#include "core/net/waitonline.h"

// What the window asks of the local networks: a listed computer's status, the wait after a wake,
// and the scan. The window reaches the network only through this interface, so that tests stand
// in for it. Every call blocks and may run on a worker thread; each ends soon after stop is
// requested.

class NetworkWatcher
{
public:
    virtual ~NetworkWatcher() = default;
    virtual OnlineStatus status(const ComputerEntry& entry, std::stop_token stop) = 0;
    virtual WaitOutcome waitUntilOnline(const MacAddress& mac, std::chrono::milliseconds limit,
                                        const WaitProgress& progress, std::stop_token stop) = 0;
    virtual ScanResult scan(const ComputerList& listed, const ScanProgress& progress,
                            std::stop_token stop) = 0;
};

/// The real networks, with the core's defaults. Its status checks are asked again and again, so
/// they share one memory for the watcher's life: the subnets are swept at most once in
/// StatusMemory::kSweepGap, and a computer seen once is asked about at its address.
class SystemNetworkWatcher final : public NetworkWatcher
{
public:
    OnlineStatus status(const ComputerEntry& entry, std::stop_token stop) override;
    WaitOutcome waitUntilOnline(const MacAddress& mac, std::chrono::milliseconds limit,
                                const WaitProgress& progress, std::stop_token stop) override;
    ScanResult scan(const ComputerList& listed, const ScanProgress& progress,
                    std::stop_token stop) override;

private:
    StatusMemory m_memory;
};

/// Touches no network: every status is unknown, a wait ends at once without a network, and a scan
/// finds no network.
class NoNetworkWatcher final : public NetworkWatcher
{
public:
    OnlineStatus status(const ComputerEntry&, std::stop_token) override
    {
        return OnlineStatus::Unknown;
    }
    WaitOutcome waitUntilOnline(const MacAddress&, std::chrono::milliseconds, const WaitProgress&,
                                std::stop_token) override
    {
        return {WaitResult::NoNetwork, {}, {}};
    }
    ScanResult scan(const ComputerList&, const ScanProgress&, std::stop_token) override
    {
        return {};
    }
};
