#pragma once

#include "core/list/macaddress.h"
#include "core/net/ipv4.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

/// What the status checks of one run remember between them, so that a window asking every few
/// seconds does not sweep its subnets every time: the address each MAC last answered at, and
/// when the subnets were last swept. May be shared between threads.
class StatusMemory final
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    /// A sweep at most once in this long.
    static constexpr std::chrono::minutes kSweepGap{10};

    explicit StatusMemory(std::chrono::steady_clock::duration sweepGap = kSweepGap,
                          Clock clock = &std::chrono::steady_clock::now);
    Q_DISABLE_COPY_MOVE(StatusMemory)

    /// True when no sweep ran within the gap; the caller sweeps then, and it counts from now.
    bool claimSweep();
    std::optional<IPv4> addressOf(const MacAddress& mac) const;
    void remember(const MacAddress& mac, IPv4 address);

private:
    std::chrono::steady_clock::duration m_sweepGap;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_lastSweep;
    std::map<MacAddress, IPv4> m_addresses;
};
