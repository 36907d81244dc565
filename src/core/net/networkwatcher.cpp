/*
 * Maps the watcher's calls onto the core's free functions with default options. Status checks
 * alone carry state from one call to the next, through the shared memory; waits and scans start
 * afresh.
 */
#include "core/net/networkwatcher.h"

OnlineStatus SystemNetworkWatcher::status(const ComputerEntry& entry, std::stop_token stop)
{
    StatusOptions options;
    options.memory = &m_memory;
    return checkOnlineStatus({entry}, options, std::move(stop))
        .statuses.value(0, OnlineStatus::Unknown);
}

WaitOutcome SystemNetworkWatcher::waitUntilOnline(const MacAddress& mac,
                                                  std::chrono::milliseconds limit,
                                                  const WaitProgress& progress,
                                                  std::stop_token stop)
{
    WaitOptions options;
    options.limit = limit;
    // The leading :: picks the free function; without it, the name would find this member.
    return ::waitUntilOnline(mac, options, progress, std::move(stop));
}

ScanResult SystemNetworkWatcher::scan(const ComputerList& listed, const ScanProgress& progress,
                                      std::stop_token stop)
{
    return scanNetwork(listed, {}, progress, std::move(stop));
}
