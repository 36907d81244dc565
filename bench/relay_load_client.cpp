// The relay's load client: posts power-on orders as the window does, each over a fresh
// HTTP/1.0 connection, from many clients at once, and prints the rate and the latencies.
//   relay_load_client HOST PORT ORDERS CLIENTS BODY

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// The status of one exchange, 0 when it failed.
int postOnce(const sockaddr_in& relay, const std::string& request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int nStatus = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        std::string answer;
        char buffer[1024];
        ssize_t nRead;
        while ((nRead = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, size_t(nRead));
        if (answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12)
            nStatus = std::atoi(answer.c_str() + 9);
        if (nStatus == 200 && answer.find("\r\n\r\nSUCCESS") == std::string::npos)
            nStatus = 1; // answered, but not with success
    }
    ::close(fd);
    return nStatus;
}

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
    const int nClients = std::atoi(argv[4]);
    const std::string body = argv[5];
    const std::string request = "POST /pc/do_zelWakeup HTTP/1.0\r\nHost: " + std::string(argv[1]) +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;

    std::atomic<int> nNext{0};
    std::vector<double> latencies(size_t(nOrders), 0.0);
    std::vector<int> statuses(size_t(nOrders), 0);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < nClients; ++c) {
        clients.emplace_back([&] {
            for (int i = nNext++; i < nOrders; i = nNext++) {
                const Clock::time_point sent = Clock::now();
                statuses[size_t(i)] = postOnce(relay, request);
                latencies[size_t(i)] =
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies[std::min(latencies.size() - 1, size_t(p * double(latencies.size())))];
    };
    const long nSuccess = std::count(statuses.begin(), statuses.end(), 200);
    const long nFailed = std::count(statuses.begin(), statuses.end(), 0);
    std::printf("orders %d  clients %d  success %ld  other answers %ld  unanswered %ld\n", nOrders,
                nClients, nSuccess, long(nOrders) - nSuccess - nFailed, nFailed);
    std::printf("%.0f orders/s  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", nOrders / seconds,
                percentile(0.50), percentile(0.99), latencies.back());
    return nSuccess == nOrders ? 0 : 1;
}
