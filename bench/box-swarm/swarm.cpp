/*
 * Runs the simulated boxes on one thread, with libmosquitto doing the protocol and epoll the
 * waiting. setUp() has to succeed before run(), which starts connections, retries lost ones, ticks
 * keep-alives and hands socket events to service(). Reads made there call onConnect() and
 * onMessage(), and from those come the subscriptions, the ledger entries and the answers. After
 * each library call that can end a connection, the box goes either to lost(), which queues a
 * retry, or to watch(), which brings epoll into line with the library's socket.
 */
#include "swarm.h"

#include "service/statusmessages.h"
#include "service/topics.h"

#include <cerrno>
#include <fstream>
#include <mosquitto.h>
#include <QDateTime>
#include <sys/epoll.h>
#include <unistd.h>
#include <unordered_map>

namespace {

/// A connection that lasts this long starts the box's waits over, as the box's.
constexpr std::chrono::seconds kStayedUp{10};
/// Keep-alive and the reconnect timers are looked at this often.
constexpr std::chrono::milliseconds kTick{100};
/// Packets read from one connection before the loop turns to the others.
constexpr int kReadsPerTurn = 64;

/// Where a box answers an order: the one place that knows the answer topic.
QByteArray answerTopic(const QString& sn, const WakeOrder& order)
{
    return ackTopic(sn, order.replyTo);
}

// Reads pairs of SN and password separated by white space; a repeated SN keeps its last password.
// An unreadable file gives an empty map, which setUp() then reports as a missing password for its
// first box.
std::unordered_map<std::string, std::string> readPasswords(const std::string& path)
{
    std::unordered_map<std::string, std::string> passwords;
    std::ifstream file(path);
    std::string sn;
    std::string password;
    while (file >> sn >> password)
        passwords[sn] = password;
    return passwords;
}

} // namespace

Swarm::Swarm(const SwarmOptions& options)
    : m_options(options)
{}

Swarm::~Swarm()
{
    // setUp() can stop midway, so some boxes may have no handle yet.
    for (Box& box : m_boxes) {
        if (box.mosq)
            mosquitto_destroy(box.mosq);
    }
    if (m_epoll >= 0)
        ::close(m_epoll);
    if (m_stats)
        std::fclose(m_stats);
}

bool Swarm::setUp(std::string& error)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0 || !m_ledger.open(m_options.orderLog)) {
        error = "cannot open the loop or the order log";
        return false;
    }
    if (!m_options.statsFile.empty() &&
        !(m_stats = std::fopen(m_options.statsFile.c_str(), "we"))) {
        error = "cannot open the stats file";
        return false;
    }
    const auto passwords = readPasswords(m_options.passwordFile);
    // The boxes' addresses are handed to the library as its callbacks' user data: no moves.
    m_boxes.resize(size_t(m_options.count));
    for (int i = 0; i < m_options.count; ++i) {
        Box& box = m_boxes[size_t(i)];
        const int number = m_options.first + i;
        box.swarm = this;
        box.sn = snOfBox(m_options, number);
        const auto password = passwords.find(box.sn);
        if (password == passwords.end()) {
            error = "no password for box " + box.sn.substr(0, 2) + "****";
            return false;
        }
        const QString sn = QString::fromStdString(box.sn);
        box.wakeTopic = wakeTopic(sn).toStdString();
        box.statusTopic = statusTopic(sn).toStdString();
        box.stateTopic = stateTopic(sn).toStdString();
        const int brokers = int(m_options.brokers.size());
        // Spreads the boxes over the brokers and over both directions of walking the list. With 3
        // brokers, box 7 starts at 1 with step 1 (7 / 3 = 2, even) and goes 1, 2, 0; box 4 also
        // starts at 1 but with step 2 (4 / 3 = 1, odd) and goes 1, 0, 2. Stepping by brokers - 1
        // is one step back without a negative remainder.
        box.broker = number % brokers;
        box.step = (number / brokers) % 2 == 0 ? 1 : brokers - 1;
        if (!m_options.sources.empty())
            box.source = m_options.sources[size_t(number) % m_options.sources.size()];
        box.backoff = std::make_unique<ReconnectBackoff>(
            std::chrono::seconds(m_options.reconnectCapSeconds),
            [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); });
        const std::string clientId = "orbeck-box-" + box.sn;
        box.mosq = mosquitto_new(clientId.c_str(), true, &box);
        if (!box.mosq) {
            error = "out of memory for the boxes";
            return false;
        }
        mosquitto_int_option(box.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // The will travels in the connect packet, so it has to be set before the first attempt().
        if (mosquitto_username_pw_set(box.mosq, box.sn.c_str(), password->second.c_str()) !=
                MOSQ_ERR_SUCCESS ||
            mosquitto_will_set(box.mosq, box.stateTopic.c_str(), int(sizeof kStateOffline - 1),
                               kStateOffline, 1, true) != MOSQ_ERR_SUCCESS) {
            error = "the library refused a box's user or will";
            return false;
        }
        mosquitto_connect_callback_set(box.mosq, &Swarm::onConnect);
        mosquitto_message_callback_set(box.mosq, &Swarm::onMessage);
    }
    return true;
}

void Swarm::run(const volatile std::sig_atomic_t& stopRequested)
{
    const Clock::time_point start = Clock::now();
    size_t started = 0;
    Clock::time_point nextTick = start;
    size_t keepAliveSlice = 0;
    std::time_t statsSecond = std::time(nullptr);
    std::vector<epoll_event> events(1024);
    while (!stopRequested) {
        const Clock::time_point now = Clock::now();
        // The first connections at the start rate; after that only the back-off says when.
        const double elapsed = std::chrono::duration<double>(now - start).count();
        // The extra one starts the first box at once. At a start rate of 50, half a second in
        // gives 25 + 1 = 26 boxes due, and the loop below starts those not yet begun.
        const size_t due = std::min(m_boxes.size(), size_t(elapsed * m_options.startRate) + 1);
        for (; started < due; ++started)
            attempt(m_boxes[started]);
        while (!m_retries.empty() && m_retries.top().first <= now) {
            Box& box = m_boxes[m_retries.top().second];
            m_retries.pop();
            // A box that already has a watched socket is left alone; its queue entry is simply
            // used up.
            if (box.watchedFd < 0)
                attempt(box);
        }
        if (now >= nextTick) {
            nextTick = now + kTick;
            // A tenth of the boxes per tick: each sees its keep-alive looked at once a second.
            const size_t slices = 10;
            for (size_t i = keepAliveSlice; i < started; i += slices) {
                Box& box = m_boxes[i];
                if (box.watchedFd < 0)
                    continue;
                // Sends pings when due and closes a connection whose broker has stopped answering,
                // hence the look at the socket afterwards. A ping may also leave bytes to write,
                // which watch() picks up.
                mosquitto_loop_misc(box.mosq);
                if (mosquitto_socket(box.mosq) < 0)
                    lost(box);
                else
                    watch(box);
            }
            keepAliveSlice = (keepAliveSlice + 1) % slices;
            const std::time_t second = std::time(nullptr);
            // One line at most per wall-clock second; if a turn of the loop takes longer, the next
            // line covers the whole gap.
            if (second != statsSecond) {
                statsSecond = second;
                writeStats(second);
            }
        }
        // The wait ends after 10 ms even without traffic, so that new starts, retries, ticks and
        // the stop request get their turn. Events beyond the buffer's 1024 are reported by a later
        // call.
        const int ready = ::epoll_wait(m_epoll, events.data(), int(events.size()), 10);
        for (int i = 0; i < ready; ++i) {
            Box& box = m_boxes[events[size_t(i)].data.u64];
            const uint32_t what = events[size_t(i)].events;
            if (box.watchedFd < 0)
                continue;
            // Hang-ups and errors count as readable: the read then meets the failure, and the box
            // ends up in lost().
            service(box, what & (EPOLLIN | EPOLLHUP | EPOLLERR), what & EPOLLOUT);
        }
    }
    // Writes out what happened since the last full second, which would otherwise be missing from
    // the totals.
    writeStats(std::time(nullptr));
    m_ledger.flush();
}

void Swarm::attempt(Box& box)
{
    ++m_attempts;
    const SwarmBroker& broker = m_options.brokers[size_t(box.broker)];
    // Success only means that the attempt is under way; the broker's verdict comes later through
    // onConnect().
    const int result = mosquitto_connect_bind_async(
        box.mosq, broker.host.c_str(), broker.port, m_options.keepAliveSeconds,
        box.source.empty() ? nullptr : box.source.c_str());
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(box.mosq) < 0) {
        lost(box);
        return;
    }
    watch(box);
}

void Swarm::watch(Box& box)
{
    const int fd = mosquitto_socket(box.mosq);
    // Write interest is kept only while the library has something to send. Epoll is
    // level-triggered here, so an idle writable socket would otherwise wake the loop on every
    // turn.
    const bool wantsWrite = mosquitto_want_write(box.mosq);
    if (fd == box.watchedFd && wantsWrite == box.watchingWrite)
        return;
    epoll_event event{};
    event.events = EPOLLIN | (wantsWrite ? EPOLLOUT : 0u);
    // The box's index, which run() uses to find the box again when the event arrives.
    event.data.u64 = uint64_t(&box - m_boxes.data());
    // A socket the library closed has left the epoll set with its close.
    const int operation = fd == box.watchedFd ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(m_epoll, operation, fd, &event) != 0) {
        std::perror("epoll_ctl");
        return;
    }
    box.watchedFd = fd;
    box.watchingWrite = wantsWrite;
}

void Swarm::service(Box& box, bool readable, bool writable)
{
    int result = MOSQ_ERR_SUCCESS;
    for (int i = 0; readable && i < kReadsPerTurn && result == MOSQ_ERR_SUCCESS; ++i) {
        // A read that finds nothing can still return success, so errno is what tells that the
        // socket is drained. It is cleared first, or an old EAGAIN would end the loop too early.
        errno = 0;
        result = mosquitto_loop_read(box.mosq, 1);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
    }
    // Also tried when epoll did not report the socket writable, so that answers queued by the
    // callbacks during the reads above can leave in the same turn.
    if (result == MOSQ_ERR_SUCCESS && (writable || mosquitto_want_write(box.mosq)))
        result = mosquitto_loop_write(box.mosq, 1);
    // The library closes the connection on every error it returns, and says so by the socket.
    if (mosquitto_socket(box.mosq) < 0)
        lost(box);
    else
        watch(box);
}

void Swarm::lost(Box& box)
{
    const Clock::time_point now = Clock::now();
    // A failed or refused attempt never set this flag, so it neither lowers the connected count
    // nor counts as a loss.
    if (box.connected) {
        box.connected = false;
        --m_connectedNow;
        ++m_losses;
    }
    // Accepted 12 s ago, the box starts its waits over; accepted 4 s ago, it does not. Never
    // accepted, the sum is now + 10 s, so there is no reset either. The exchange empties
    // acceptedAt, so a later failed attempt can't be judged by this connection's time. The reset
    // has to come before nextWait() below.
    if (std::exchange(box.acceptedAt, std::nullopt).value_or(now) + kStayedUp <= now)
        box.backoff->reset();
    // The system may give the next connection the same descriptor number. Without this, watch()
    // would take it for the old socket and not add it to the epoll set.
    box.watchedFd = -1;
    box.watchingWrite = false;
    box.broker = (box.broker + box.step) % int(m_options.brokers.size());
    box.nextAttempt = now + box.backoff->nextWait();
    m_retries.push({box.nextAttempt, size_t(&box - m_boxes.data())});
}

void Swarm::onConnect(mosquitto*, void* userData, int result)
{
    // The pointer is the one given to mosquitto_new() in setUp(); it holds because m_boxes is not
    // resized after that.
    Box& box = *static_cast<Box*>(userData);
    if (result != 0) {
        ++box.swarm->m_refused;
        return;
    }
    box.swarm->connected(box);
}

void Swarm::connected(Box& box)
{
    // Runs after every accepted connection, not just the first: the session is clean, so the
    // broker forgets the subscriptions between connections.
    box.connected = true;
    box.everConnected = true;
    box.acceptedAt = Clock::now();
    ++m_connectedNow;
    ++m_connects;
    // QoS 0 as the box reads them; the state at QoS 1, retained, as the box says it.
    mosquitto_subscribe(box.mosq, nullptr, box.wakeTopic.c_str(), 0);
    mosquitto_subscribe(box.mosq, nullptr, box.statusTopic.c_str(), 0);
    // Being retained on the same topic, this replaces the "offline" that the broker published from
    // the will of an earlier connection.
    mosquitto_publish(box.mosq, nullptr, box.stateTopic.c_str(), int(sizeof kStateOnline - 1),
                      kStateOnline, 1, true);
}

void Swarm::onMessage(mosquitto*, void* userData, const mosquitto_message* message)
{
    Box& box = *static_cast<Box*>(userData);
    const std::string payload(static_cast<const char*>(message->payload),
                              size_t(std::max(0, message->payloadlen)));
    if (box.wakeTopic == message->topic)
        box.swarm->orderArrived(box, payload);
    else if (box.statusTopic == message->topic)
        box.swarm->statusQuestionArrived(box, payload);
}

void Swarm::orderArrived(Box& box, const std::string& payload)
{
    // fromRawData() does not copy; the bytes belong to the string in onMessage(), which outlives
    // this call. A payload that can't be decoded gets neither an answer nor a ledger entry.
    const std::optional<WakeOrder> order =
        decodeWakeOrder(QByteArray::fromRawData(payload.data(), qsizetype(payload.size())));
    if (!order)
        return;
    const OrderFreshness::Verdict verdict =
        box.freshness.judge(order->issuedMs, order->expiresMs, QDateTime::currentMSecsSinceEpoch());
    const std::string id = order->id.toStdString();
    const std::string mac = order->mac.toStdString();
    // Where the box would send its magic packets, the swarm counts one.
    if (verdict.fresh)
        m_ledger.packetCounted(id, box.sn, mac);
    else
        m_ledger.passedOverLate(id, box.sn, mac, verdict.lateMs);
    // Late orders are answered too, with the verdict in the ack. The ledger entry comes first, so
    // it stands even if the answer is lost with the connection.
    answer(box, *order, encodeWakeAck({order->id, order->mac, verdict.fresh}));
}

void Swarm::statusQuestionArrived(Box& box, const std::string& payload)
{
    // A status question has the form of an order, so the same decoder and answer() serve both. It
    // is not judged for freshness and does not enter the ledger.
    const std::optional<StatusQuestion> question =
        decodeWakeOrder(QByteArray::fromRawData(payload.data(), qsizetype(payload.size())));
    // The swarm's computers are all up.
    if (question)
        answer(box, *question,
               encodeStatusAnswer({question->id, question->mac, BoxStatus::Online}));
}

void Swarm::answer(Box& box, const WakeOrder& order, const QByteArray& payload)
{
    // QoS 0, as the box sends its acks.
    const QByteArray topic = answerTopic(QString::fromStdString(box.sn), order);
    mosquitto_publish(box.mosq, nullptr, topic.constData(), int(payload.size()),
                      payload.constData(), 0, false);
}

void Swarm::writeStats(std::time_t second)
{
    // Comes before the check for a stats file, so the order log is flushed about once a second
    // even without one.
    m_ledger.flush();
    if (!m_stats)
        return;
    // Per second: connected now, then what happened since the last line, then running totals.
    std::fprintf(m_stats,
                 "%lld connected=%lld connects=%lld lost=%lld attempts=%lld refused=%lld "
                 "packets=%lld late=%lld counted_twice=%lld\n",
                 static_cast<long long>(second), m_connectedNow, m_connects, m_losses, m_attempts,
                 m_refused, m_ledger.packets(), m_ledger.late(), m_ledger.countedTwice());
    std::fflush(m_stats);
    // Only the per-line counters start over; m_connectedNow is a current level, and the ledger's
    // totals run on.
    m_connects = m_losses = m_attempts = m_refused = 0;
}
