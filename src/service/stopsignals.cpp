#include "service/stopsignals.h"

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

void BlockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A peer that closes early must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

int WaitForStopSignal()
{
    const sigset_t set = stopSignals();
    int nSignal = 0;
    while (sigwait(&set, &nSignal) != 0) {
    }
    return nSignal;
}
