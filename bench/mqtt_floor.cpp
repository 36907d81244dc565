// The floor under the relay's throughput: the MQTT round trip of an order alone, without HTTP and
// without a box that sends packets. One client publishes wake orders at QoS 1 as the relay does,
// keeping CONCURRENCY in flight; a second, subscribed as the box is, answers each at once on its
// ack topic. Prints round trips per second.
//   mqtt_floor HOST PORT ORDERS CONCURRENCY SN
// The broker passwords come from the environment (FLOOR_RELAY_PASSWORD, FLOOR_BOX_PASSWORD), not
// from the command line, where other users could read them.

#include "mqtt/mqttclient.h"
#include "service/topics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

BrokerConfig brokerConfig(const char* pszHost, int nPort, const QByteArray& user,
                          const char* pszPasswordVariable)
{
    BrokerConfig config;
    config.host = pszHost;
    config.nPort = quint16(nPort);
    config.user = user;
    config.password = qgetenv(pszPasswordVariable);
    return config;
}

bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT ORDERS CONCURRENCY SN\n", argv[0]);
        return 2;
    }
    const int nOrders = std::atoi(argv[3]);
    const int nConcurrency = std::max(1, std::atoi(argv[4]));
    const QString sn = QString::fromLatin1(argv[5]);
    const QByteArray wakeTopic = WakeTopic(sn);
    const QByteArray ackTopic = AckTopic(sn);

    std::atomic<bool> bBoxSubscribed{false}, bRelaySubscribed{false};
    MqttClient box(brokerConfig(argv[1], std::atoi(argv[2]), sn.toLatin1(), "FLOOR_BOX_PASSWORD"),
                   "floor-box");
    box.setConnectedHandler([&] { bBoxSubscribed = box.subscribe(wakeTopic, 1); });
    box.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        box.publish({ackTopic, payload, 1, false});
    });

    std::mutex mutex;
    std::condition_variable allDone;
    int nSent = 0, nAcked = 0;
    MqttClient relay(
        brokerConfig(argv[1], std::atoi(argv[2]), "orbeck-relay", "FLOOR_RELAY_PASSWORD"),
        "floor-relay");
    const auto sendNext = [&] {
        // Called with the mutex held.
        if (nSent < nOrders) {
            ++nSent;
            // As long as a real order: an id of 32 hex digits and a MAC.
            relay.publish({wakeTopic,
                           R"({"id":")" + QByteArray::number(nSent).rightJustified(32, '0') +
                               R"(","mac":"00-11-22-33-44-55"})",
                           1, false});
        }
    };
    relay.setConnectedHandler([&] { bRelaySubscribed = relay.subscribe(kAnyAckTopic, 1); });
    relay.setMessageHandler([&](const QByteArray&, const QByteArray&) {
        std::lock_guard lock(mutex);
        if (++nAcked == nOrders)
            allDone.notify_all();
        sendNext();
    });

    QString strError;
    if (!box.start(strError) || !relay.start(strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    // A subscription is in place a moment after it is asked for.
    if (!waitFor([&] { return bBoxSubscribed && bRelaySubscribed; }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "no connection to the broker\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex);
    for (int i = 0; i < nConcurrency; ++i)
        sendNext();
    const bool bDone =
        allDone.wait_for(lock, std::chrono::seconds(120), [&] { return nAcked >= nOrders; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lock.unlock();
    std::printf("round trips %d of %d  concurrency %d  %.0f round trips/s\n", nAcked, nOrders,
                nConcurrency, nAcked / seconds);
    relay.stop();
    box.stop();
    return bDone ? 0 : 1;
}
