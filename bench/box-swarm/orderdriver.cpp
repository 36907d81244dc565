// order-driver: power-on orders to random boxes of a swarm, at a fixed rate, spread over one or
// more relays, each over a fresh HTTP/1.0 connection as the window sends it. Every order gets a
// MAC of its own (02-TT-NN-NN-NN-NN: the run's tag, then the order's number), so that its answer
// can be matched to what the boxes counted. One line per order goes to the log:
//   START_MS MAC SN RELAY ANSWER LATENCY_US
// where ANSWER is the reply's body (SUCCESS, ERROR), HTTP-<code> for another status, or NOANSWER.
// A summary with the rate reached and p50/p99 goes to standard output.
//   order-driver --relays HOST:PORT[,...] --rate N --seconds S --count N [--first N]
//                [--sn-prefix P] [--tag T] [--log FILE] [--sources ADDR,...] [--max-open N]

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <random>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// An order's answer must come within this time, or it counts as none.
constexpr std::chrono::seconds kAnswerWait{30};

// The command line as parsed. The defaults alone do not pass parseOptions: at least one relay and
// a count above zero must be given.
struct Options
{
    std::vector<sockaddr_in> relays;
    std::vector<in_addr> sources;
    double rate = 100;
    double seconds = 10;
    int first = 0;
    int count = 0;
    std::string snPrefix = "S";
    int tag = 0;
    std::string log;
    // Most connections open at once, and so the number of slots. main lowers it when the limit on
    // open files is smaller.
    int maxOpen = 15000;
};

// One order and its connection, kept in a slot that later orders reuse. An fd of -1 means that the
// slot has no running exchange; number tells which order the slot holds now.
struct Exchange
{
    int fd = -1;
    std::string request;
    size_t sent = 0;
    std::string answer;
    // The steady clock measures the latency and the timeout, while startedMs is wall-clock time
    // for the log, where it can be compared with other logs.
    Clock::time_point started;
    long long startedMs = 0;
    std::string mac;
    std::string sn;
    int relay = 0;
    long long number = -1;
};

std::vector<std::string> splitList(std::string_view text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        // A missing comma counts as one at the end of the text, which puts start past the end and
        // stops the loop. Empty items are skipped: "a,,b" gives a and b.
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            items.emplace_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

bool parseOptions(int argc, char* argv[], Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--relays") {
            for (const std::string& item : splitList(value)) {
                const size_t colon = item.rfind(':');
                sockaddr_in relay{};
                relay.sin_family = AF_INET;
                // Without a colon, npos + 1 wraps to 0 and the number is read from the start of
                // the item, still inside the string. The check below then rejects the item.
                relay.sin_port = htons(uint16_t(std::atoi(item.c_str() + colon + 1)));
                if (colon == std::string::npos ||
                    ::inet_pton(AF_INET, item.substr(0, colon).c_str(), &relay.sin_addr) != 1)
                    return false;
                options.relays.push_back(relay);
            }
        } else if (name == "--sources") {
            for (const std::string& item : splitList(value)) {
                in_addr source{};
                if (::inet_pton(AF_INET, item.c_str(), &source) != 1)
                    return false;
                options.sources.push_back(source);
            }
        } else if (name == "--rate") {
            options.rate = std::atof(value);
        } else if (name == "--seconds") {
            options.seconds = std::atof(value);
        } else if (name == "--first") {
            options.first = std::atoi(value);
        } else if (name == "--count") {
            options.count = std::atoi(value);
        } else if (name == "--sn-prefix") {
            options.snPrefix = value;
        } else if (name == "--tag") {
            options.tag = std::atoi(value);
        } else if (name == "--log") {
            options.log = value;
        } else if (name == "--max-open") {
            options.maxOpen = std::atoi(value);
        } else {
            return false;
        }
    }
    // Options come in pairs, so with the program name argc is odd; a last name without a value is
    // caught here, as the loop does not reach it. The tag has to fit one byte of the MAC. A prefix
    // under six characters keeps the width in snOfBox from wrapping below zero.
    return argc % 2 == 1 && !options.relays.empty() && options.rate > 0 && options.seconds > 0 &&
           options.count > 0 && options.tag >= 0 && options.tag < 256 && options.maxOpen > 0 &&
           options.snPrefix.size() < 6;
}

/// As box-swarm names its boxes.
std::string snOfBox(const std::string& prefix, int box)
{
    // Pads to six characters in all: prefix S and box 42 give S00042. A number too long for that
    // is not cut, so the SN grows instead.
    std::string number = std::to_string(box);
    const size_t width = 6 - prefix.size();
    if (number.size() < width)
        number.insert(0, width - number.size(), '0');
    return prefix + number;
}

// Tag 1 and order 258 give 02-01-00-00-01-02. That is 17 characters, and the buffer has one more
// for the terminating zero.
std::string macOfOrder(int tag, unsigned number)
{
    char mac[18];
    std::snprintf(mac, sizeof mac, "02-%02X-%02X-%02X-%02X-%02X", tag, (number >> 24) & 0xFF,
                  (number >> 16) & 0xFF, (number >> 8) & 0xFF, number & 0xFF);
    return mac;
}

/// The body of an HTTP answer, or HTTP-<code> when its status is not 200.
std::string answerOf(const std::string& response)
{
    // Nothing was received: the connection failed or was closed without a reply, or main emptied
    // the answer at the timeout.
    if (response.empty())
        return "NOANSWER";
    const size_t space = response.find(' ');
    // In "HTTP/1.0 200 OK" the code is the three characters after the first space.
    const std::string code = space == std::string::npos ? "" : response.substr(space + 1, 3);
    if (code != "200")
        return "HTTP-" + (code.empty() ? std::string("?") : code);
    const size_t body = response.find("\r\n\r\n");
    if (body == std::string::npos)
        return "NOANSWER";
    std::string text = response.substr(body + 4);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The log separates its fields by spaces, so only a body of one word can stand in it. An empty
    // body or one with a space is logged as HTTP-200.
    return text.empty() || text.find(' ') != std::string::npos ? "HTTP-200" : text;
}

// Takes a copy because nth_element reorders it. For ten values, 0.99 gives index 9, the largest,
// and 0.5 gives index 5, the sixth smallest.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + long(index), values.end());
    return values[index];
}

} // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --relays HOST:PORT[,...] --rate N --seconds S --count N "
                     "[--first N] [--sn-prefix P] [--tag T] [--log FILE] [--sources ADDR,...] "
                     "[--max-open N]\n",
                     argv[0]);
        return 2;
    }
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // Raises the soft limit as far as the hard one allows, then keeps 32 files back from the
        // connections for the log, the epoll descriptor and the standard streams.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        options.maxOpen = int(std::min<rlim_t>(rlim_t(options.maxOpen), files.rlim_cur - 32));
    }
    std::FILE* log = options.log.empty() ? nullptr : std::fopen(options.log.c_str(), "we");
    if (!options.log.empty() && !log) {
        std::perror(options.log.c_str());
        return 2;
    }
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    std::mt19937 random{std::random_device{}()};
    // Both ends are included: first 0 and count 100 pick from boxes 0 to 99.
    std::uniform_int_distribution<int> pickBox(options.first, options.first + options.count - 1);
    std::vector<Exchange> slots(size_t(options.maxOpen));
    std::vector<size_t> freeSlots;
    // Filled backwards because slots are taken from the back, so slot 0 goes first.
    for (size_t i = slots.size(); i-- > 0;)
        freeSlots.push_back(i);
    // Slots in the order their exchanges began, each with the number of its order: a slot reused by
    // a later order is not that order's.
    std::deque<std::pair<size_t, long long>> byAge;
    std::vector<double> latencies;
    std::vector<double> successLatencies;
    long long success = 0, error = 0, other = 0, behind = 0;
    std::map<std::string, long long> otherAnswers;
    const long long total = std::llround(options.rate * options.seconds);
    long long issued = 0, open = 0;

    // Ends an exchange: judges the answer, counts and logs it, closes the socket and frees the
    // slot. It must run once per exchange, or the slot would be in the free list twice. Closing
    // the socket also takes it out of the epoll set. The entry in byAge stays and is dropped later
    // by the main loop.
    const auto finish = [&](size_t slot) {
        Exchange& exchange = slots[slot];
        const double us =
            std::chrono::duration<double, std::micro>(Clock::now() - exchange.started).count();
        const std::string answer = answerOf(exchange.answer);
        if (answer == "SUCCESS") {
            ++success;
            successLatencies.push_back(us / 1000);
        } else if (answer == "ERROR") {
            ++error;
        } else {
            ++other;
            ++otherAnswers[answer];
        }
        // Every ended order counts here, those without an answer too, so timeouts raise these
        // percentiles. Values are in milliseconds, while the log has microseconds.
        latencies.push_back(us / 1000);
        if (log)
            std::fprintf(log, "%lld %s %s %d %s %.0f\n", exchange.startedMs, exchange.mac.c_str(),
                         exchange.sn.c_str(), exchange.relay, answer.c_str(), us);
        ::close(exchange.fd);
        exchange.fd = -1;
        freeSlots.push_back(slot);
        --open;
    };

    // Starts one order. The caller makes sure that a slot is free. A failure to connect goes
    // through finish like any other end, so the order is still counted and logged.
    const auto begin = [&](long long number) {
        const size_t slot = freeSlots.back();
        freeSlots.pop_back();
        Exchange& exchange = slots[slot];
        exchange = Exchange{};
        exchange.started = Clock::now();
        exchange.startedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        exchange.number = number;
        // The relays take turns by order number, whatever box was picked: with two relays, even
        // orders go to the first and odd ones to the second.
        exchange.relay = int(number % static_cast<long long>(options.relays.size()));
        exchange.sn = snOfBox(options.snPrefix, pickBox(random));
        exchange.mac = macOfOrder(options.tag, unsigned(number));
        const std::string body = "sn=" + exchange.sn + "&mac=" + exchange.mac;
        exchange.request = "POST /pc/do_zelWakeup HTTP/1.0\r\nHost: relay\r\nContent-Type: "
                           "application/x-www-form-urlencoded\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
        // Counted and queued before anything can fail, because finish takes one off open again.
        ++open;
        byAge.push_back({slot, number});
        exchange.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (exchange.fd < 0) {
            finish(slot);
            return;
        }
        if (!options.sources.empty()) {
            // The port stays 0, so the system picks one. Several source addresses give more
            // address and port pairs for connections to the same relay.
            sockaddr_in source{};
            source.sin_family = AF_INET;
            source.sin_addr = options.sources[size_t(number) % options.sources.size()];
            ::bind(exchange.fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        }
        const sockaddr_in& relay = options.relays[size_t(exchange.relay)];
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN;
        event.data.u64 = slot;
        // The socket does not block, so EINPROGRESS is the normal result. The end of the
        // connection attempt shows later as an event on the socket.
        if ((::connect(exchange.fd, reinterpret_cast<const sockaddr*>(&relay), sizeof relay) != 0 &&
             errno != EINPROGRESS) ||
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, exchange.fd, &event) != 0)
            finish(slot);
    };

    const Clock::time_point start = Clock::now();
    std::vector<epoll_event> events(4096);
    // Runs on after the last order has started, until each open exchange is answered, has failed
    // or has timed out.
    while (issued < total || open > 0) {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // The number due comes from the time since the start, so a slow pass is made up for in the
        // next and the rate does not drift. The 1 lets the first order go at once: at 100 per
        // second, 26 are due after 0.25 s.
        const long long due = std::min(total, std::llround(elapsed * options.rate) + 1);
        for (; issued < due && !freeSlots.empty(); ++issued)
            begin(issued);
        // Orders that could not start on time for want of a free connection.
        if (issued < due)
            ++behind;
        // The oldest exchange is in front, so the search can stop at the first one that is still
        // running and within its time. Entries whose exchange has ended are dropped on the way.
        while (!byAge.empty()) {
            const auto [slot, number] = byAge.front();
            const Exchange& exchange = slots[slot];
            const bool ended = exchange.fd < 0 || exchange.number != number;
            if (!ended && now - exchange.started <= kAnswerWait)
                break;
            byAge.pop_front();
            if (!ended) {
                // A partial reply is thrown away, so that an order that ran out of time is counted
                // as NOANSWER.
                slots[slot].answer.clear();
                finish(slot);
            }
        }
        // Waits at most 1 ms, so that new orders start close to their time even when no socket has
        // news.
        const int ready = ::epoll_wait(epoll, events.data(), int(events.size()), 1);
        for (int i = 0; i < ready; ++i) {
            const size_t slot = events[size_t(i)].data.u64;
            Exchange& exchange = slots[slot];
            if (exchange.fd < 0)
                continue;
            if (exchange.sent < exchange.request.size() && (events[size_t(i)].events & EPOLLOUT)) {
                const ssize_t n = ::send(exchange.fd, exchange.request.data() + exchange.sent,
                                         exchange.request.size() - exchange.sent, MSG_NOSIGNAL);
                if (n > 0)
                    exchange.sent += size_t(n);
                if (exchange.sent == exchange.request.size()) {
                    // The whole request is out, so only reading is of interest now. A socket with
                    // room to send stays writable, and watching for that would wake every wait at
                    // once.
                    epoll_event event{};
                    event.events = EPOLLIN;
                    event.data.u64 = slot;
                    ::epoll_ctl(epoll, EPOLL_CTL_MOD, exchange.fd, &event);
                } else if (n < 0 && errno != EAGAIN) {
                    // The slot is closed now, so the reading step below must be skipped.
                    finish(slot);
                    continue;
                }
            }
            if (events[size_t(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                char buffer[2048];
                // One read per event is enough: epoll reports the socket again while data is left.
                // The answer is judged only when the relay closes the connection, as HTTP/1.0 does
                // after a reply; Content-Length is not looked at.
                const ssize_t n = ::recv(exchange.fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    exchange.answer.append(buffer, size_t(n));
                else if (n == 0 || errno != EAGAIN)
                    finish(slot);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (log)
        std::fclose(log);
    // The rate reached is taken over the whole run, including the wait for the last answers, so a
    // few slow orders at the end lower it.
    std::printf("orders %lld in %.1f s (%.0f/s asked, %.0f/s reached); SUCCESS %lld, ERROR %lld, "
                "other %lld; ticks behind for want of connections %lld\n",
                issued, seconds, options.rate, double(issued) / seconds, success, error, other,
                behind);
    std::printf("latency ms: p50 %.1f p99 %.1f max %.1f; SUCCESS only: p50 %.1f p99 %.1f\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()),
                percentile(successLatencies, 0.5), percentile(successLatencies, 0.99));
    if (other > 0) {
        std::printf("other answers:");
        for (const auto& [answer, count] : otherAnswers)
            std::printf(" %s %lld", answer.c_str(), count);
        std::printf("\n");
    }
    // ERROR is a proper answer from a relay and does not fail the run; a missing or unexpected
    // answer does.
    return other == 0 ? 0 : 1;
}
