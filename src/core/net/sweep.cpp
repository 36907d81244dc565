#include "core/net/sweep.h"

#include "base/socketholder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace {

// Stops are noticed within this long while waiting.
constexpr auto kStopCheck = std::chrono::milliseconds(20);

} // namespace

bool SleepUnlessStopped(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, kStopCheck));
    }
    return false;
}

int SendProbes(const QList<IPv4>& targets, const SweepOptions& options,
               const SweepProgress& progress, std::stop_token stop)
{
    const int nTotal = static_cast<int>(targets.size());
    const SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0 || nTotal == 0) {
        if (progress)
            progress(0, nTotal);
        return 0;
    }
    const int bOn = 1;
    const int nHops = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_DONTROUTE, &bOn, sizeof bOn);
    ::setsockopt(sock.get(), IPPROTO_IP, IP_TTL, &nHops, sizeof nHops);

    const auto gap =
        std::chrono::nanoseconds(1'000'000'000) / std::max(1, options.nProbesPerSecond);
    const auto start = std::chrono::steady_clock::now();
    // Reported about twenty times a sweep, not per probe.
    const int nReportEvery = std::max(1, nTotal / 20);
    int nSent = 0;
    for (; nSent < nTotal; ++nSent) {
        if (stop.stop_requested())
            break;
        std::this_thread::sleep_until(start + gap * nSent);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(options.nPort);
        to.sin_addr.s_addr = htonl(targets[nSent]);
        // A failed send (no route, a full queue) is a probe that found nobody.
        ::sendto(sock.get(), nullptr, 0, MSG_DONTROUTE | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (progress && (nSent + 1) % nReportEvery == 0 && nSent + 1 < nTotal)
            progress(nSent + 1, nTotal);
    }
    if (progress)
        progress(nSent, nTotal);
    return nSent;
}
