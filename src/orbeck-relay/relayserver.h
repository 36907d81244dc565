#pragma once

#include "service/relayconfig.h"

#include <chrono>
#include <functional>
#include <memory>
#include <QString>

class MqttClient;
class PendingOrders;
class PendingQuestions;
class RelayMetrics;

/// The HTTP side of the relay: takes POST /pc/do_zelWakeup, hands each readable order to the
/// dispatcher and parks the request, without holding a thread, until the order ends. Everything
/// else is answered at once: 404, 405, 400, 413, 429, or ERROR for an SN or MAC that can't be a
/// box's. An ERROR for an order a box did not carry out comes after the acknowledgement time-out,
/// however soon the box refused.
class RelayServer final
{
public:
    /// Sends one order to its box, with the computer's own port and SecureOn password when the
    /// request named them (0 and empty when not); false when it could not be sent. Called on the
    /// server thread.
    using Dispatch = std::function<bool(const QString& id, const QString& sn, const QString& mac,
                                        int port, const QString& password)>;

    /// Every request's outcome is counted into metrics, which must outlive the server.
    RelayServer(const RelayConfig& config, PendingOrders& pending, RelayMetrics& metrics,
                Dispatch dispatch);
    ~RelayServer();
    Q_DISABLE_COPY_MOVE(RelayServer)

    /// Sends one status question to its box; false when it could not be sent. Called on the
    /// server thread.
    using Ask = std::function<bool(const QString& id, const QString& sn, const QString& mac)>;

    /// Takes POST /pc/status too: each readable question goes to ask and waits in questions.
    /// ONLINE and OFFLINE are answered as soon as the box answers; UNKNOWN and ERROR, which may
    /// be guesses at an SN, only once an ERROR of an order would be. Call before start().
    void answerStatusQuestions(PendingQuestions& questions, Ask ask);
    /// Reads and writes the broker's connection (started with MqttClient::startInLoop) on the
    /// server's own thread, so that an acknowledgement resumes its request without waking another
    /// thread. Call before start(); the broker is stopped only after this server.
    void shareLoopWith(MqttClient& broker);
    /// Starts listening. False, with error set, when the address can't be taken.
    bool start(QString& error);
    /// The port listened on, also when the system chose it.
    quint16 port() const;
    /// The connections taken at once, as the open-file limit allows.
    int connectionLimit() const;
    /// Takes no new connections; call before ending the pending orders, then stop().
    void quiesce();
    /// Waits until every request parked for its box has had its answer sent (or its client went
    /// away), for at most the time given: true when none is left.
    bool waitUntilAnswered(std::chrono::milliseconds most);
    void stop();

    class Impl;

private:
    std::unique_ptr<Impl> m_impl;
};
