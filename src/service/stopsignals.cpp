/*
 * Takes the stop signals by waiting for them, with no handler. Both functions use the same set:
 * blockStopSignals keeps the signals pending, and waitForStopSignal picks one up.
 */
#include "service/stopsignals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace {

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void blockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A peer that closes early must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

std::optional<int> waitForStopSignal(std::chrono::milliseconds most)
{
    const sigset_t set = stopSignals();
    const auto deadline = std::chrono::steady_clock::now() + most;
    for (;;) {
        // Worked out anew each round, so an interruption does not lengthen the wait. A negative
        // time would be refused by sigtimedwait; zero still takes a signal already pending.
        const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                                   std::chrono::steady_clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        // 1500 ms become 1 s and 500,000,000 ns, since the nanoseconds must stay below one second.
        const timespec wait{time_t(seconds.count()),
                            long(std::chrono::nanoseconds(left - seconds).count())};
        const int signal = sigtimedwait(&set, nullptr, &wait);
        if (signal > 0)
            return signal;
        // EINTR: another signal (a debugger's, say) came first.
        if (errno == EAGAIN)
            return std::nullopt;
    }
}
