// The relay's load client: posts power-on orders as the window does, each over a fresh
// HTTP/1.0 connection, keeping CLIENTS of them in flight at once, and prints the rate and the
// latencies. One thread and epoll, so that the client takes as little of the machine as it can
// from the relay, the broker and the box it measures. PATH (by default the wake order's) and the
// answer counted as success (by default SUCCESS) measure the status questions the same way.
//   relay_load_client HOST PORT ORDERS CLIENTS BODY [PATH [ANSWER]]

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
    size_t sent = 0;
    std::string answer;
    Clock::time_point started;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 6 || argc > 8) {
        std::fprintf(stderr, "usage: %s HOST PORT ORDERS CLIENTS BODY [PATH [ANSWER]]\n", argv[0]);
        return 2;
    }
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_port = htons(uint16_t(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &relay.sin_addr) != 1) {
        std::fprintf(stderr, "HOST must be a dotted IPv4 address\n");
        return 2;
    }
    const int orders = std::atoi(argv[3]);
    const int clients = std::max(1, std::atoi(argv[4]));
    const std::string body = argv[5];
    const std::string path = argc > 6 ? argv[6] : "/pc/do_zelWakeup";
    const std::string expected = "\r\n\r\n" + std::string(argc > 7 ? argv[7] : "SUCCESS");
    const std::string request = "POST " + path + " HTTP/1.0\r\nHost: " + std::string(argv[1]) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Exchange> slots{size_t(clients)};
    std::vector<double> latencies;
    latencies.reserve(size_t(orders));
    long success = 0, other = 0, failed = 0;
    int started = 0;

    const auto begin = [&](size_t slot) {
        Exchange& exchange = slots[slot];
        exchange = Exchange{};
        exchange.started = Clock::now();
        exchange.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ++started;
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
    const auto finish = [&](size_t slot, bool closedByPeer) {
        Exchange& exchange = slots[slot];
        latencies.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - exchange.started).count());
        if (!closedByPeer || exchange.answer.rfind("HTTP/1.", 0) != 0)
            ++failed;
        else if (exchange.answer.compare(9, 3, "200") == 0 &&
                 exchange.answer.find(expected) != std::string::npos)
            ++success;
        else
            ++other;
        if (exchange.fd >= 0)
            ::close(exchange.fd);
        exchange.fd = -1;
    };

    const Clock::time_point start = Clock::now();
    int active = 0;
    for (size_t slot = 0; slot < slots.size() && started < orders; ++slot) {
        if (begin(slot))
            ++active;
        else
            finish(slot, false);
    }
    std::vector<epoll_event> events(slots.size());
    while (active > 0) {
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()), 10'000);
        if (ready <= 0)
            break;
        for (int i = 0; i < ready; ++i) {
            const size_t slot = events[size_t(i)].data.u64;
            Exchange& exchange = slots[slot];
            bool done = false, closed = false;
            if ((events[size_t(i)].events & EPOLLOUT) && exchange.sent < request.size()) {
                const ssize_t written = ::send(exchange.fd, request.data() + exchange.sent,
                                               request.size() - exchange.sent, MSG_NOSIGNAL);
                if (written < 0 && errno != EAGAIN) {
                    done = true;
                } else if (written > 0) {
                    exchange.sent += size_t(written);
                    if (exchange.sent == request.size()) {
                        epoll_event event{};
                        event.events = EPOLLIN;
                        event.data.u64 = slot;
                        ::epoll_ctl(epoll, EPOLL_CTL_MOD, exchange.fd, &event);
                    }
                }
            }
            if (!done && (events[size_t(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
                char buffer[2048];
                ssize_t read;
                while ((read = ::recv(exchange.fd, buffer, sizeof buffer, 0)) > 0)
                    exchange.answer.append(buffer, size_t(read));
                if (read == 0) {
                    done = closed = true;
                } else if (errno != EAGAIN) {
                    done = true;
                }
            }
            if (!done)
                continue;
            finish(slot, closed);
            --active;
            while (started < orders) {
                if (begin(slot)) {
                    ++active;
                    break;
                }
                finish(slot, false);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    failed += orders - long(latencies.size());

    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1,
                                                      size_t(p * double(latencies.size())))];
    };
    std::printf("orders %d  clients %d  success %ld  other answers %ld  unanswered %ld\n", orders,
                clients, success, other, failed);
    std::printf("%.0f orders/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", orders / seconds,
                percentile(0.50), percentile(0.99), latencies.empty() ? 0.0 : latencies.back());
    ::close(epoll);
    return success == orders ? 0 : 1;
}
