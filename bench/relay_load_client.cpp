// The relay's load client: posts power-on orders as the window does, each over a fresh
// HTTP/1.0 connection, keeping CLIENTS of them in flight at once, and prints the rate and the
// latencies. One thread and epoll, so that the client takes as little of the machine as it can
// from the relay, the broker and the box it measures.
//   relay_load_client HOST PORT ORDERS CLIENTS BODY

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Exchange
{
    int fd = -1;
    size_t nSent = 0;
    std::string answer;
    Clock::time_point started;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT ORDERS CLIENTS BODY\n", argv[0]);
        return 2;
    }
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(uint16_t(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &relay.sin_addr) != 1) {
        std::fprintf(stderr, "HOST must be a dotted IPv4 address\n");
        return 2;
    }
    const int nOrders = std::atoi(argv[3]);
    const int nClients = std::max(1, std::atoi(argv[4]));
    const std::string body = argv[5];
    const std::string request = "POST /pc/do_zelWakeup HTTP/1.0\r\nHost: " + std::string(argv[1]) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Exchange> slots{size_t(nClients)};
    std::vector<double> latencies;
    latencies.reserve(size_t(nOrders));
    long nSuccess = 0, nOther = 0, nFailed = 0;
    int nStarted = 0;

    const auto begin = [&](size_t slot) {
        Exchange& exchange = slots[slot];
        exchange = Exchange{};
        exchange.started = Clock::now();
        exchange.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ++nStarted;
        if (exchange.fd < 0 ||
            (::connect(exchange.fd, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) != 0 &&
             errno != EINPROGRESS)) {
            return false;
        }
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = slot;
        return ::epoll_ctl(epoll, EPOLL_CTL_ADD, exchange.fd, &event) == 0;
    };
    const auto finish = [&](size_t slot, bool bClosedByPeer) {
        Exchange& exchange = slots[slot];
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - exchange.started).count());
        if (!bClosedByPeer || exchange.answer.rfind("HTTP/1.", 0) != 0)
            ++nFailed;
        else if (exchange.answer.compare(9, 3, "200") == 0 &&
                 exchange.answer.find("\r\n\r\nSUCCESS") != std::string::npos)
            ++nSuccess;
        else
            ++nOther;
        if (exchange.fd >= 0)
            ::close(exchange.fd);
        exchange.fd = -1;
    };

    const Clock::time_point start = Clock::now();
    int nActive = 0;
    for (size_t slot = 0; slot < slots.size() && nStarted < nOrders; ++slot) {
        if (begin(slot))
            ++nActive;
        else
            finish(slot, false);
    }
    std::vector<epoll_event> events(slots.size());
    while (nActive > 0) {
        const int nReady = ::epoll_wait(epoll, events.data(), int(events.size()), 10'000);
        if (nReady <= 0)
            break;
        for (int i = 0; i < nReady; ++i) {
            const size_t slot = events[size_t(i)].data.u64;
            Exchange& exchange = slots[slot];
            bool bDone = false, bClosed = false;
            if ((events[size_t(i)].events & EPOLLOUT) && exchange.nSent < request.size()) {
                const ssize_t nWritten = ::send(exchange.fd, request.data() + exchange.nSent,
                                                request.size() - exchange.nSent, MSG_NOSIGNAL);
                if (nWritten < 0 && errno != EAGAIN) {
                    bDone = true;
                } else if (nWritten > 0) {
                    exchange.nSent += size_t(nWritten);
                    if (exchange.nSent == request.size()) {
                        epoll_event event{};
                        event.events = EPOLLIN;
                        event.data.u64 = slot;
                        ::epoll_ctl(epoll, EPOLL_CTL_MOD, exchange.fd, &event);
                    }
                }
            }
            if (!bDone && (events[size_t(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
                char buffer[2048];
                ssize_t nRead;
                while ((nRead = ::recv(exchange.fd, buffer, sizeof buffer, 0)) > 0)
                    exchange.answer.append(buffer, size_t(nRead));
                if (nRead == 0) {
                    bDone = bClosed = true;
                } else if (errno != EAGAIN) {
                    bDone = true;
                }
            }
            if (!bDone)
                continue;
            finish(slot, bClosed);
            --nActive;
            while (nStarted < nOrders) {
                if (begin(slot)) {
                    ++nActive;
                    break;
                }
                finish(slot, false);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    nFailed += nOrders - long(latencies.size());

    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1,
                                                      size_t(p * double(latencies.size())))];
    };
    std::printf("orders %d  clients %d  success %ld  other answers %ld  unanswered %ld\n", nOrders,
                nClients, nSuccess, nOther, nFailed);
    std::printf("%.0f orders/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", nOrders / seconds,
                percentile(0.50), percentile(0.99), latencies.empty() ? 0.0 : latencies.back());
    ::close(epoll);
    return nSuccess == nOrders ? 0 : 1;
}
