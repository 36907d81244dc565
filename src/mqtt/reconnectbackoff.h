#pragma once

#include <chrono>
#include <functional>

/// The wait before each attempt to reach a broker: exponential back-off with full jitter, a random
/// wait in [0, min(cap, 1 s × 2^attempt)]. When a broker restarts, every box in the field loses it
/// at the same moment; the jitter spreads their returns over the whole window instead of sending
/// them back in waves.
class ReconnectBackoff final
{
public:
    /// A number in [0, 1], drawn afresh for each wait.
    using RandomSource = std::function<double()>;
    static constexpr std::chrono::milliseconds kFirstWindow{1000};

    /// Without a source, a generator seeded from the system's entropy: each process its own.
    explicit ReconnectBackoff(std::chrono::milliseconds cap, RandomSource random = {});

    /// The wait before the next attempt; each call widens the window for the one after.
    std::chrono::milliseconds nextWait();
    /// A connection stayed up: the next window is the first one again.
    void reset() { m_attempt = 0; }
    void setCap(std::chrono::milliseconds cap);
    std::chrono::milliseconds window() const;

private:
    std::chrono::milliseconds m_cap;
    RandomSource m_random;
    int m_attempt = 0;
};
