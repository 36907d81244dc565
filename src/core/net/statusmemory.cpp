/*
 * Keeps the last sweep time and the address of each MAC behind one mutex, so that threads can
 * share them.
 */
#include "core/net/statusmemory.h"

StatusMemory::StatusMemory(std::chrono::steady_clock::duration sweepGap, Clock clock)
    : m_sweepGap(sweepGap)
    , m_clock(std::move(clock))
{}

bool StatusMemory::claimSweep()
{
    const std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    // Test and update share one lock, so two simultaneous callers cannot both claim within a
    // positive gap. A refused claim leaves the time alone, so frequent asking does not put off the
    // next sweep.
    if (m_lastSweep && now - *m_lastSweep < m_sweepGap)
        return false;
    m_lastSweep = now;
    return true;
}

std::optional<IPv4> StatusMemory::addressOf(const MacAddress& mac) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_addresses.find(mac);
    if (it == m_addresses.end())
        return std::nullopt;
    return it->second;
}

void StatusMemory::remember(const MacAddress& mac, IPv4 address)
{
    const std::lock_guard lock(m_mutex);
    m_addresses[mac] = address;
}
