// The floor under the relay's throughput: the MQTT round trip of an order alone, without HTTP and
// without a box that sends packets. One client publishes wake orders as the relay does (QoS 0,
// its connection read and written by a poll loop of its own, acks read at QoS 0), keeping
// CONCURRENCY in flight; a second, subscribed and answering as the box does (its own thread,
// orders and acks at QoS 0), answers each at once on its ack topic. Prints round trips
// per second.
//   mqtt_floor HOST PORT ORDERS CONCURRENCY SN
// The broker passwords come from the environment (FLOOR_RELAY_PASSWORD, FLOOR_BOX_PASSWORD), not
// from the command line, where other users could read them.

#include "mqtt/mqttclient.h"
#include "service/topics.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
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
    box.setConnectedHandler([&] { bBoxSubscribed = box.subscribe(wakeTopic, 0); });
    box.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        box.publish({ackTopic, payload, 0, false});
    });

    // The relay's side runs on this thread alone, as the relay's server loop does.
    int nSent = 0, nAcked = 0;
    MqttClient relay(
        brokerConfig(argv[1], std::atoi(argv[2]), "orbeck-relay", "FLOOR_RELAY_PASSWORD"),
        "floor-relay");
    const auto sendNext = [&] {
        if (nSent < nOrders) {
            ++nSent;
            // As long as a real order: an id of 32 hex digits, a MAC and two times.
            relay.publish({wakeTopic,
                           R"({"id":")" + QByteArray::number(nSent).rightJustified(32, '0') +
                               R"(","mac":"00-11-22-33-44-55","issued":1765000000000,)"
                               R"("expires":1765000003500})",
                           0, false});
        }
    };
    relay.setConnectedHandler([&] { bRelaySubscribed = relay.subscribe(kAnyAckTopic, 0); });
    relay.setMessageHandler([&](const QByteArray&, const QByteArray&) {
        ++nAcked;
        sendNext();
    });

    QString strError;
    if (!box.start(strError) || !relay.startInLoop(strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        return 1;
    }
    const auto turn = [&](int nWaitMs) {
        pollfd waitFor[] = {{relay.loopWakeFd(), POLLIN, 0}, {relay.loopSocket(), POLLIN, 0}};
        if (relay.loopWantsWrite())
            waitFor[1].events |= POLLOUT;
        ::poll(waitFor, 2, nWaitMs);
        relay.serviceLoop(waitFor[0].revents & POLLIN,
                          waitFor[1].revents & (POLLIN | POLLHUP | POLLERR),
                          waitFor[1].revents & POLLOUT);
    };
    // A subscription is in place a moment after it is asked for.
    const Clock::time_point connectBy = Clock::now() + std::chrono::seconds(10);
    while (!(bBoxSubscribed && bRelaySubscribed) && Clock::now() < connectBy)
        turn(20);
    if (!(bBoxSubscribed && bRelaySubscribed)) {
        std::fprintf(stderr, "no connection to the broker\n");
        return 1;
    }
    const Clock::time_point settleUntil = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < settleUntil)
        turn(20);

    const Clock::time_point start = Clock::now();
    const Clock::time_point giveUp = start + std::chrono::seconds(120);
    for (int i = 0; i < nConcurrency; ++i)
        sendNext();
    while (nAcked < nOrders && Clock::now() < giveUp)
        turn(100);
    const bool bDone = nAcked >= nOrders;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("round trips %d of %d  concurrency %d  %.0f round trips/s\n", nAcked, nOrders,
                nConcurrency, nAcked / seconds);
    relay.stop();
    box.stop();
    return bDone ? 0 : 1;
}
