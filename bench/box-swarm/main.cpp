// box-swarm: many power-on boxes in one process, for tests and benchmarks of the power-on
// service. Each box logs in to the broker as its SN and answers orders as orbeck-box does, but
// counts its magic packet instead of sending it.
//   box-swarm --brokers HOST:PORT[,...] --passwords FILE [--first N] [--count N]
//             [--sn-prefix P] [--sources ADDR,...] [--start-rate N] [--stats FILE]
//             [--order-log FILE] [--keepalive S] [--reconnect-cap S]
// The password file holds "SN password" lines: passwords never go on the command line, where
// every user of the machine can read them.

#include "swarm.h"
#include "swarmoptions.h"

#include <csignal>
#include <cstdio>
#include <mosquitto.h>
#include <sys/resource.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    SwarmOptions options;
    std::string error;
    if (!parseSwarmOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "box-swarm: %s\n", error.c_str());
        return 2;
    }
    // Three files per box: its connection, and the socket pair the library keeps for each client
    // to interrupt its own loop (unused here); and a few of the swarm's own.
    const rlim_t needed = rlim_t(options.count) * 3 + 32;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && needed > files.rlim_cur) {
        files.rlim_cur = std::min(files.rlim_max, needed);
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (needed > files.rlim_cur) {
            std::fprintf(stderr,
                         "box-swarm: %d boxes need %llu open files, over the limit %llu: start "
                         "several processes\n",
                         options.count, static_cast<unsigned long long>(needed),
                         static_cast<unsigned long long>(files.rlim_cur));
            return 2;
        }
    }
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    std::signal(SIGPIPE, SIG_IGN);
    mosquitto_lib_init();
    int result = 0;
    {
        Swarm swarm(options);
        if (swarm.setUp(error)) {
            std::fprintf(stderr, "box-swarm: %d boxes from %s\n", options.count,
                         snOfBox(options, options.first).c_str());
            swarm.run(stopRequested);
        } else {
            std::fprintf(stderr, "box-swarm: %s\n", error.c_str());
            result = 1;
        }
    }
    mosquitto_lib_cleanup();
    return result;
}
