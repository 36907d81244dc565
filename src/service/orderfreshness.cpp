#include "service/orderfreshness.h"

#include <algorithm>

namespace {

/// Enough orders to hold a timely one through a burst of late ones after an outage.
constexpr size_t kRecentOrders = 64;
/// Clocks drift apart slowly, and NTP may step one: an old gap says little about today's.
constexpr qint64 kRecentMs = 3'600'000;

} // namespace

OrderFreshness::Verdict OrderFreshness::judge(qint64 nIssuedMs, qint64 nExpiresMs,
                                              qint64 nArrivedMs)
{
    const qint64 nGapMs = nArrivedMs - nIssuedMs;
    // After the box's clock was stepped back, the gaps seen before tell nothing.
    if (!m_recent.empty() && m_recent.back().nArrivedMs > nArrivedMs)
        m_recent.clear();
    while (!m_recent.empty() && (m_recent.size() >= kRecentOrders ||
                                 nArrivedMs - m_recent.front().nArrivedMs > kRecentMs))
        m_recent.pop_front();
    m_recent.push_back({nArrivedMs, nGapMs});
    const qint64 nSmallestGapMs =
        std::min_element(m_recent.cbegin(), m_recent.cend(), [](const Gap& a, const Gap& b) {
            return a.nGapMs < b.nGapMs;
        })->nGapMs;
    const qint64 nBelievedAheadMs = std::min(nSmallestGapMs, m_nAheadAllowanceMs);
    Verdict verdict;
    verdict.nLateMs = nGapMs - nBelievedAheadMs;
    verdict.nClockAheadMs = nSmallestGapMs;
    verdict.bFresh = verdict.nLateMs <= nExpiresMs - nIssuedMs;
    return verdict;
}
