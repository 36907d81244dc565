#include "service/failurelimiter.h"

FailureLimiter::FailureLimiter(const Limits& limits)
    : m_perAddress(limits.nPerAddress)
    , m_perNetwork(limits.nPerNetwork)
    , m_overall(limits.nOverall)
{}

bool FailureLimiter::reserve(quint32 nAddress, RateLimiter::Clock::time_point now)
{
    if (!m_perAddress.allow(nAddress, now))
        return false;
    if (!m_perNetwork.allow(network(nAddress), now)) {
        m_perAddress.giveBack(nAddress);
        return false;
    }
    if (!m_overall.allow(0, now)) {
        m_perAddress.giveBack(nAddress);
        m_perNetwork.giveBack(network(nAddress));
        return false;
    }
    return true;
}

void FailureLimiter::succeeded(quint32 nAddress)
{
    m_perAddress.giveBack(nAddress);
    m_perNetwork.giveBack(network(nAddress));
    m_overall.giveBack(0);
}
