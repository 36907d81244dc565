#pragma once

#include <chrono>
#include <mutex>
#include <QHash>
#include <QtGlobal>

/// Orders per minute for each client address: a bucket of perMinute tokens per address that
/// refills evenly over a minute. Addresses whose bucket is full again are forgotten, so memory
/// follows the clients of the last minute only.
class RateLimiter final
{
public:
    using Clock = std::chrono::steady_clock;

    explicit RateLimiter(int perMinute);
    Q_DISABLE_COPY_MOVE(RateLimiter)

    /// Takes one token for the address; false when it has none left.
    bool allow(quint32 address, Clock::time_point now = Clock::now());
    /// Returns a token taken for something that turned out not to count.
    void giveBack(quint32 address);
    qsizetype trackedAddresses() const;

private:
    struct Bucket
    {
        double tokens = 0;
        Clock::time_point updated;
    };
    void forgetFullBuckets(Clock::time_point now);

    const double m_capacity;
    const double m_refillPerSecond;
    mutable std::mutex m_mutex;
    QHash<quint32, Bucket> m_buckets;
    Clock::time_point m_lastSweep;
};
