#pragma once

#include "service/ratelimiter.h"

/// Failed orders, those a box that is absent or refuses ends in ERROR, are guesses at SNs: they
/// are limited per client address, per /24 and over all clients, so that many addresses together
/// still guess slowly. A token is taken when the order goes out and given back when it succeeds,
/// so that guesses in flight at the same time are counted as well.
class FailureLimiter final
{
public:
    struct Limits
    {
        int perAddress = 10;
        int perNetwork = 20;
        int overall = 100;

        bool operator==(const Limits&) const = default;
    };

    explicit FailureLimiter(const Limits& limits);
    Q_DISABLE_COPY_MOVE(FailureLimiter)

    /// Takes a token from each of the address's buckets; false, taking none, when one is empty.
    bool reserve(quint32 address, RateLimiter::Clock::time_point now = RateLimiter::Clock::now());
    /// The order succeeded: it was no failure.
    void succeeded(quint32 address);

private:
    static quint32 network(quint32 address) { return address & 0xffffff00u; }

    RateLimiter m_perAddress;
    RateLimiter m_perNetwork;
    RateLimiter m_overall;
};
