#pragma once

#include "service/wakemessages.h"

#include <chrono>
#include <deque>
#include <optional>
#include <QHash>
#include <QString>

/// The orders a box has carried out lately, by id, with the acknowledgement each got: an order
/// that comes again (a broker that hands it over twice, a relay that sends it once more) is
/// answered as the first time and not carried out twice. An id is kept for the longest life an
/// order may claim: past it, the order is refused as late anyway.
class RecentOrders final
{
public:
    using Clock = std::chrono::steady_clock;

    /// Beyond this many within an order's life, the oldest are forgotten first: memory stays
    /// bounded whatever a relay sends.
    static constexpr qsizetype kMaxKept = 10'000;

    explicit RecentOrders(
        std::chrono::milliseconds kept = std::chrono::milliseconds(kMaxOrderLifeMs))
        : m_kept(kept)
    {}

    /// The acknowledgement of the order with this id, when it was carried out lately.
    std::optional<WakeAck> find(const QString& id, Clock::time_point now);
    void remember(const WakeAck& ack, Clock::time_point now);

private:
    void forgetOld(Clock::time_point now);

    const std::chrono::milliseconds m_kept;
    QHash<QString, WakeAck> m_acks;
    /// Ids in the order they came, for forgetting.
    std::deque<std::pair<Clock::time_point, QString>> m_arrivals;
};
