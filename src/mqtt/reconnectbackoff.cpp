/*
 * Draws each wait at random between zero and a window that doubles with every nextWait() until the
 * cap holds it.
 */
#include "mqtt/reconnectbackoff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

ReconnectBackoff::ReconnectBackoff(std::chrono::milliseconds cap, RandomSource random)
    : m_cap(std::max(cap, kFirstWindow))
    , m_random(std::move(random))
{
    if (!m_random) {
        m_random = [generator = std::mt19937_64(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
        };
    }
}

void ReconnectBackoff::setCap(std::chrono::milliseconds cap)
{
    m_cap = std::max(cap, kFirstWindow);
}

std::chrono::milliseconds ReconnectBackoff::window() const
{
    // Past 2^20 s every cap is reached; the shift stays far from overflowing.
    const int doublings = std::min(m_attempt, 20);
    // With a first window of 1 s and a cap of 30 s, attempt 5 gives 32 s, cut to 30 s.
    return std::min(m_cap, kFirstWindow * (std::int64_t(1) << doublings));
}

std::chrono::milliseconds ReconnectBackoff::nextWait()
{
    const double fraction = std::clamp(m_random(), 0.0, 1.0);
    const auto wait = std::chrono::milliseconds(std::llround(fraction * double(window().count())));
    // Counted after the draw, and no further than the 20 doublings window() uses, so it cannot
    // overflow.
    if (m_attempt < 20)
        ++m_attempt;
    return wait;
}
