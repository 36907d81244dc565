#pragma once

#include "mqtt/reconnectbackoff.h"
#include "orderledger.h"
#include "service/orderfreshness.h"
#include "service/wakemessages.h"
#include "swarmoptions.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

/// Many simulated boxes in one process, all driven by one epoll loop: no thread per box. Each box
/// logs in as its SN, leaves "offline" as its will, subscribes its order and status topics,
/// says "online", and answers orders as orbeck-box does, except that the magic packet is counted
/// in the ledger instead of sent. A box that loses its broker, or can't reach it, moves to the
/// next one of the list after the box's own back-off.
class Swarm final
{
public:
    using Clock = std::chrono::steady_clock;

    explicit Swarm(const SwarmOptions& options);
    ~Swarm();
    Swarm(const Swarm&) = delete;
    Swarm& operator=(const Swarm&) = delete;

    /// Reads the passwords and sets up every box; false, with error set, when it can't.
    bool setUp(std::string& error);
    /// Runs until stopRequested turns true.
    void run(const volatile std::sig_atomic_t& stopRequested);

private:
    struct Box
    {
        Swarm* swarm = nullptr;
        mosquitto* mosq = nullptr;
        std::string sn;
        std::string wakeTopic;
        std::string statusTopic;
        std::string stateTopic;
        std::string source;
        int broker = 0;
        /// 1 or -1: the way the box walks the list.
        int step = 1;
        /// The socket as the loop watches it: -1 while no connection attempt is under way.
        int watchedFd = -1;
        bool watchingWrite = false;
        bool connected = false;
        bool everConnected = false;
        Clock::time_point nextAttempt{};
        std::optional<Clock::time_point> acceptedAt;
        std::unique_ptr<ReconnectBackoff> backoff;
        OrderFreshness freshness;
    };

    static void onConnect(mosquitto* mosq, void* userData, int result);
    static void onMessage(mosquitto* mosq, void* userData, const mosquitto_message* message);

    void attempt(Box& box);
    void watch(Box& box);
    void service(Box& box, bool readable, bool writable);
    /// The connection ended or could not be made: the next broker, after the box's wait.
    void lost(Box& box);
    void connected(Box& box);
    void orderArrived(Box& box, const std::string& payload);
    void statusQuestionArrived(Box& box, const std::string& payload);
    void answer(Box& box, const WakeOrder& order, const QByteArray& payload);
    void writeStats(std::time_t second);

    const SwarmOptions m_options;
    std::vector<Box> m_boxes;
    /// Boxes waiting to try again, soonest first.
    using Retry = std::pair<Clock::time_point, size_t>;
    std::priority_queue<Retry, std::vector<Retry>, std::greater<>> m_retries;
    int m_epoll = -1;
    std::mt19937_64 m_random{std::random_device{}()};
    OrderLedger m_ledger;
    std::FILE* m_stats = nullptr;
    long long m_connectedNow = 0;
    long long m_connects = 0;
    long long m_losses = 0;
    long long m_attempts = 0;
    long long m_refused = 0;
};
