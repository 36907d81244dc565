/*
 * Pairs a hash of acknowledgements with a queue of the same ids by age; find and remember first
 * drop what is too old. Nothing locks, so calls must not overlap.
 */
#include "service/recentorders.h"

std::optional<WakeAck> RecentOrders::find(const QString& id, Clock::time_point now)
{
    forgetOld(now);
    const auto found = m_acks.constFind(id);
    if (found == m_acks.cend())
        return std::nullopt;
    return *found;
}

void RecentOrders::remember(const WakeAck& ack, Clock::time_point now)
{
    forgetOld(now);
    // The first acknowledgement and its time stay.
    if (m_acks.contains(ack.id))
        return;
    while (m_acks.size() >= kMaxKept) {
        m_acks.remove(m_arrivals.front().second);
        m_arrivals.pop_front();
    }
    m_acks.insert(ack.id, ack);
    m_arrivals.emplace_back(now, ack.id);
}

void RecentOrders::forgetOld(Clock::time_point now)
{
    // Stops at the first id still young enough, so now must not run backwards between calls.
    while (!m_arrivals.empty() && now - m_arrivals.front().first >= m_kept) {
        m_acks.remove(m_arrivals.front().second);
        m_arrivals.pop_front();
    }
}
