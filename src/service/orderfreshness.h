#pragma once

#include <chrono>
#include <deque>
#include <QtGlobal>

/// The box's judgement whether an order is still to be carried out, from the relay's issue time
/// and deadline and the box's own wall clock at arrival.
///
/// Both clocks are expected to be kept by NTP, but a box's clock may be off. The box keeps the
/// smallest gap (arrival - issue) among its recent orders: that gap is the clock difference plus
/// the quickest delivery seen, so the lateness of an order is its own gap less that smallest
/// one. A box clock that is behind the relay's is cancelled this way once one timely order has
/// come. A box clock that is ahead is believed only up to the allowance: no order can show that
/// it was timely, and believing more would let the first late order after a start through. A box
/// further ahead than that counts its orders late by the excess and, past their life, refuses
/// them all, which the caller reports.
class OrderFreshness final
{
public:
    struct Verdict
    {
        bool fresh = false;
        /// How late the order came, as far as the box can tell.
        qint64 lateMs = 0;
        /// By how much the box's clock seems to run ahead of the relay's (negative: behind),
        /// delivery time included.
        qint64 clockAheadMs = 0;
    };

    static constexpr std::chrono::milliseconds kDefaultAheadAllowance{250};

    explicit OrderFreshness(std::chrono::milliseconds aheadAllowance = kDefaultAheadAllowance)
        : m_aheadAllowanceMs(aheadAllowance.count())
    {}

    /// Times in milliseconds since 1970: the order's two by the relay's clock, the arrival by
    /// the box's. Each order judged counts as a recent one for those that follow.
    Verdict judge(qint64 issuedMs, qint64 expiresMs, qint64 arrivedMs);

private:
    struct Gap
    {
        qint64 arrivedMs;
        qint64 gapMs;
    };

    const qint64 m_aheadAllowanceMs;
    std::deque<Gap> m_recent;
};
