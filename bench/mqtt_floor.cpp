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

BrokerConfig brokerConfig(const char* host, int port, const QByteArray& user,
                          const char* passwordVariable)
{
    BrokerConfig config;
    config.host = host;
    config.port = quint16(port);
    config.user = user;
    config.password = qgetenv(passwordVariable);
    return config;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s HOST PORT ORDERS CONCURRENCY SN\n", argv[0]);
        return 2;
    }
    const int orders = std::atoi(argv[3]);
    const int concurrency = std::max(1, std::atoi(argv[4]));
    const QString sn = QString::fromLatin1(argv[5]);
    const QByteArray wakeTopicName = wakeTopic(sn);
    // The relay's own answers topic, as a relay's id names it.
    const QString replyTo = QStringLiteral("floor");
    const QByteArray ackTopicName = ackTopic(sn, replyTo);

    std::atomic<bool> boxSubscribed{false}, relaySubscribed{false};
    MqttClient box(brokerConfig(argv[1], std::atoi(argv[2]), sn.toLatin1(), "FLOOR_BOX_PASSWORD"),
                   "floor-box");
    box.setConnectedHandler([&] { boxSubscribed = box.subscribe(wakeTopicName, 0); });
    box.setMessageHandler([&](const QByteArray&, const QByteArray& payload) {
        box.publish({ackTopicName, payload, 0, false});
    });

    // The relay's side runs on this thread alone, as the relay's server loop does.
    int sent = 0, acked = 0;
    MqttClient relay(
        brokerConfig(argv[1], std::atoi(argv[2]), "orbeck-relay", "FLOOR_RELAY_PASSWORD"),
        "floor-relay");
    const auto sendNext = [&] {
        if (sent < orders) {
            ++sent;
            // As long as a real order: an id of 32 hex digits, a MAC and two times.
            relay.publish({wakeTopicName,
                           R"({"id":")" + QByteArray::number(sent).rightJustified(32, '0') +
                               R"(","mac":"00-11-22-33-44-55","issued":1765000000000,)"
                               R"("expires":1765000003500})",
                           0, false});
        }
    };
    relay.setConnectedHandler(
        [&] { relaySubscribed = relay.subscribe(anyAckTopicFor(replyTo), 0); });
    relay.setMessageHandler([&](const QByteArray&, const QByteArray&) {
        ++acked;
        sendNext();
    });

    QString error;
    if (!box.start(error) || !relay.startInLoop(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const auto turn = [&](int waitMs) {
        pollfd waitFor[] = {{relay.loopWakeFd(), POLLIN, 0}, {relay.loopSocket(), POLLIN, 0}};
        if (relay.loopWantsWrite())
            waitFor[1].events |= POLLOUT;
        ::poll(waitFor, 2, waitMs);
        relay.serviceLoop(waitFor[0].revents & POLLIN,
                          waitFor[1].revents & (POLLIN | POLLHUP | POLLERR),
                          waitFor[1].revents & POLLOUT);
    };
    // A subscription is in place a moment after it is asked for.
    const Clock::time_point connectBy = Clock::now() + std::chrono::seconds(10);
    while (!(boxSubscribed && relaySubscribed) && Clock::now() < connectBy)
        turn(20);
    if (!(boxSubscribed && relaySubscribed)) {
        std::fprintf(stderr, "no connection to the broker\n");
        return 1;
    }
    const Clock::time_point settleUntil = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < settleUntil)
        turn(20);

    const Clock::time_point start = Clock::now();
    const Clock::time_point giveUp = start + std::chrono::seconds(120);
    for (int i = 0; i < concurrency; ++i)
        sendNext();
    while (acked < orders && Clock::now() < giveUp)
        turn(100);
    const bool done = acked >= orders;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("round trips %d of %d  concurrency %d  %.0f round trips/s\n", acked, orders,
                concurrency, acked / seconds);
    relay.stop();
    box.stop();
    return done ? 0 : 1;
}
