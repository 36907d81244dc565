/*
 * Sends a batch of empty UDP datagrams from one non-blocking socket, and offers a sleep that a
 * stop token can cut short. The sender walks the target list once, waits for each probe's own slot
 * on the steady clock, and reports progress on the calling thread. No reply is read here: the
 * count returned is of probes attempted, not of hosts found.
 */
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

bool sleepUnlessStopped(std::chrono::steady_clock::duration duration, const std::stop_token& stop)
{
    const auto until = std::chrono::steady_clock::now() + duration;
    while (!stop.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        // The slice is cut to what remains, so a 50 ms sleep runs as 20, 20 and about 10 ms.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, kStopCheck));
    }
    return false;
}

int sendProbes(const QList<IPv4>& targets, const SweepOptions& options,
               const SweepProgress& progress, std::stop_token stop)
{
    const int total = static_cast<int>(targets.size());
    const SocketHolder sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0 || total == 0) {
        if (progress)
            progress(0, total);
        return 0;
    }
    const int on = 1;
    const int hops = 1;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_DONTROUTE, &on, sizeof on);
    ::setsockopt(sock.get(), IPPROTO_IP, IP_TTL, &hops, sizeof hops);

    // The lower bound of 1 keeps a zero rate from dividing by zero; 500 a second gives a gap of 2
    // ms.
    const auto gap = std::chrono::nanoseconds(1'000'000'000) / std::max(1, options.probesPerSecond);
    const auto start = std::chrono::steady_clock::now();
    // Reported about twenty times a sweep, not per probe.
    const int reportEvery = std::max(1, total / 20);
    int sent = 0;
    for (; sent < total; ++sent) {
        if (stop.stop_requested())
            break;
        // Slots count from the start, not from the previous probe, so small delays don't add up:
        // at 2 ms, probe 100 is due 200 ms in.
        std::this_thread::sleep_until(start + gap * sent);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(options.port);
        to.sin_addr.s_addr = htonl(targets[sent]);
        // A failed send (no route, a full queue) is a probe that found nobody.
        ::sendto(sock.get(), nullptr, 0, MSG_DONTROUTE | MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // The full count is left to the call after the loop, so it isn't reported twice: 254
        // targets report at 12, 24 and so on to 252, then 254.
        if (progress && (sent + 1) % reportEvery == 0 && sent + 1 < total)
            progress(sent + 1, total);
    }
    if (progress)
        progress(sent, total);
    return sent;
}
