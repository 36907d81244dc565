#include "service/orderfreshness.h"

#include <algorithm>

namespace {

/// Enough orders to hold a timely one through a burst of late ones after an outage.
constexpr size_t kRecentOrders = 64;
/// Clocks drift apart slowly, and NTP may step one: an old gap says little about today's.
constexpr qint64 kRecentMs = 3'600'000;

} // namespace

OrderFreshness::Verdict OrderFreshness::judge(qint64 issuedMs, qint64 expiresMs, qint64 arrivedMs)
{
    const qint64 gapMs = arrivedMs - issuedMs;
    // After the box's clock was stepped back, the gaps seen before tell nothing.
    if (!m_recent.empty() && m_recent.back().arrivedMs > arrivedMs)
        m_recent.clear();
    while (!m_recent.empty() &&
           (m_recent.size() >= kRecentOrders || arrivedMs - m_recent.front().arrivedMs > kRecentMs))
        m_recent.pop_front();
    m_recent.push_back({arrivedMs, gapMs});
    const qint64 smallestGapMs =
        std::min_element(m_recent.cbegin(), m_recent.cend(), [](const Gap& a, const Gap& b) {
            return a.gapMs < b.gapMs;
        })->gapMs;
    const qint64 believedAheadMs = std::min(smallestGapMs, m_aheadAllowanceMs);
    Verdict verdict;
    verdict.lateMs = gapMs - believedAheadMs;
    verdict.clockAheadMs = smallestGapMs;
    verdict.fresh = verdict.lateMs <= expiresMs - issuedMs;
    return verdict;
}
