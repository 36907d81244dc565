/*
 * Keeps a token bucket per key, topped up when allow is called, from the time passed since the
 * last top-up. With perMinute 10 a bucket gains 1/6 token a second, so an emptied one allows again
 * after about 6 seconds.
 */
#include "service/ratelimiter.h"

#include <algorithm>

RateLimiter::RateLimiter(int perMinute)
    : m_capacity(perMinute)
    , m_refillPerSecond(perMinute / 60.0)
{}

bool RateLimiter::allow(quint32 address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (now - m_lastSweep > std::chrono::minutes(1)) {
        forgetFullBuckets(now);
        m_lastSweep = now;
    }
    auto it = m_buckets.find(address);
    if (it == m_buckets.end())
        it = m_buckets.insert(address, Bucket{m_capacity, now});
    Bucket& bucket = *it;
    // Negative when a thread with a later now came first; that counts as no time, and updated
    // never goes back.
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens =
        std::min(m_capacity, bucket.tokens + std::max(0.0, elapsed) * m_refillPerSecond);
    bucket.updated = std::max(bucket.updated, now);
    if (bucket.tokens < 1.0)
        return false;
    bucket.tokens -= 1.0;
    return true;
}

void RateLimiter::giveBack(quint32 address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_buckets.find(address);
    // A bucket already forgotten was full, so there is nothing to return.
    if (it != m_buckets.end())
        it->tokens = std::min(m_capacity, it->tokens + 1.0);
}

qsizetype RateLimiter::trackedAddresses() const
{
    std::lock_guard lock(m_mutex);
    return m_buckets.size();
}

void RateLimiter::forgetFullBuckets(Clock::time_point now)
{
    // Loses nothing, as an address seen again starts with a full bucket. The caller holds m_mutex.
    m_buckets.removeIf([&](const QHash<quint32, Bucket>::iterator& it) {
        const double elapsed = std::chrono::duration<double>(now - it->updated).count();
        return it->tokens + elapsed * m_refillPerSecond >= m_capacity;
    });
}
