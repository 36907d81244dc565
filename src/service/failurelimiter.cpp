/*
 * Keeps three RateLimiters in step, so that an order holds a token in each or in none; succeeded
 * must follow a reserve that returned true.
 */
#include "service/failurelimiter.h"

FailureLimiter::FailureLimiter(const Limits& limits)
    : m_perAddress(limits.perAddress)
    , m_perNetwork(limits.perNetwork)
    , m_overall(limits.overall)
{}

bool FailureLimiter::reserve(quint32 address, RateLimiter::Clock::time_point now)
{
    if (!m_perAddress.allow(address, now))
        return false;
    if (!m_perNetwork.allow(network(address), now)) {
        m_perAddress.giveBack(address);
        return false;
    }
    // Every client shares key 0, so this limiter has a single bucket.
    if (!m_overall.allow(0, now)) {
        m_perAddress.giveBack(address);
        m_perNetwork.giveBack(network(address));
        return false;
    }
    return true;
}

void FailureLimiter::succeeded(quint32 address)
{
    m_perAddress.giveBack(address);
    m_perNetwork.giveBack(network(address));
    m_overall.giveBack(0);
}
