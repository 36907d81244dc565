#pragma once

#include "mqtt/reconnectbackoff.h"
#include "mqtt/unansweredtopics.h"
#include "service/brokerconfig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <thread>

struct mosquitto;
struct mosquitto_message;

/// One MQTT 3.1.1 connection to a broker, kept up by a thread of its own: it connects to one of the
/// config's brokers, and when that can't be done or the connection is lost, to the next one in
/// turn, after a random wait whose window grows from 1 s up to a cap, 30 s unless set otherwise.
/// Callbacks run on that thread; publish may be called from any thread.
///
/// Started with startInLoop() instead, the owner's event loop reads and writes the connection
/// (loopSocket(), serviceLoop()), so that messages and callbacks stay on that loop's thread and
/// cost no hop between threads; the client's own thread then only connects, which may block on a
/// name look-up or a broker that does not answer. publish and subscribe are then for the loop's
/// thread only.
class MqttClient final
{
public:
    struct Message
    {
        QByteArray topic;
        QByteArray payload;
        int qos = 1;
        bool retain = false;
    };
    using ConnectedHandler = std::function<void()>;
    using MessageHandler = std::function<void(const QByteArray& topic, const QByteArray& payload)>;
    /// The broker would not take a subscription for the topic, and why.
    using RefusedHandler = std::function<void(const QByteArray& topic, const QString& reason)>;

    /// Nothing happens before start().
    MqttClient(const BrokerConfig& config, const QByteArray& clientId);
    ~MqttClient();
    Q_DISABLE_COPY_MOVE(MqttClient)

    /// What the broker publishes for this client when the connection is lost without a goodbye.
    void setWill(const Message& will) { m_will = will; }
    /// Runs after every successful connection: the place to subscribe, since sessions are clean.
    void setConnectedHandler(ConnectedHandler handler) { m_onConnected = std::move(handler); }
    void setMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }
    /// The longest wait between two attempts to reach the broker; at least 1 s.
    void setReconnectCap(std::chrono::seconds cap) { m_backoff.setCap(cap); }
    /// How the log names this client's broker user, for a user name that is itself a secret.
    void setUserShownInLog(const QString& user) { m_userShown = user; }
    /// Without a handler, a refused subscription is logged without its topic. A refused message
    /// is never told: the broker drops it and acknowledges it all the same (ReadBackCheck finds
    /// it).
    void setSubscriptionRefusedHandler(RefusedHandler handler)
    {
        m_onSubscriptionRefused = std::move(handler);
    }

    /// Sets the client up and starts its thread. False, with error set, when the settings
    /// can't be used (TLS files, will).
    bool start(QString& error);
    /// As start(), for a connection that the caller's loop drives.
    bool startInLoop(QString& error);
    /// Sends goodbye and ends the thread; the will is not published. With startInLoop(), call it
    /// once the loop no longer runs.
    void stop();

    /// Readable when a connection has been made and the loop should take it up: poll it beside
    /// loopSocket().
    int loopWakeFd() const { return m_loopWakeFd; }
    /// The connection for the loop to poll; -1 while the client's thread is connecting.
    int loopSocket() const { return m_loopSocket; }
    /// Whether the loop should poll loopSocket() for writing as well.
    bool loopWantsWrite() const;
    /// Called by the loop after each poll (woken: loopWakeFd() was readable): reads what came,
    /// writes what waits, keeps the connection alive, and after a loss hands it back to the
    /// client's thread to reconnect.
    void serviceLoop(bool woken, bool readable, bool writable);

    bool subscribe(const QByteArray& topic, int qos);
    /// False when the message could not be queued, for instance while disconnected.
    bool publish(const Message& message);
    bool connected() const { return m_connected; }

private:
    static void onConnect(mosquitto* mosq, void* userData, int result);
    static void onSubscribe(mosquitto* mosq, void* userData, int mid, int qosCount,
                            const int* grantedQos);
    static void onDisconnect(mosquitto* mosq, void* userData, int result);
    static void onMessage(mosquitto* mosq, void* userData, const mosquitto_message* message);
    static void onLibraryLog(mosquitto* mosq, void* userData, int level, const char* text);
    /// What start() and startInLoop() share: the library's settings.
    bool setUp(QString& error);
    void run();
    /// The client's thread under startInLoop(): connects whenever the loop has no connection.
    void connectLoop();
    /// The loop lost the connection (or never had it): the client's thread connects again.
    void handBackToConnector();
    /// Under m_mutex: the wait before the next attempt, shortest again after a connection that
    /// stayed up. True when stop() came first.
    bool waitBeforeNextAttempt(std::unique_lock<std::mutex>& lock);
    /// Whether the connection that just ended, if the broker took it, lasted long enough to start
    /// the waits over; on the thread that read it, which then forgets it.
    bool stayedUp();
    void moveToNextBroker();
    QString where() const;
    /// Logs why the broker can't be reached, but the same reason again only every few minutes:
    /// attempts come every few seconds.
    void logFailure(const QString& text);
    /// The TLS files of the settings, for the log.
    QString tlsFiles() const;
    QString userShown() const;
    void subscriptionAnswered(const QByteArray& topic, int granted);

    BrokerConfig m_config;
    QByteArray m_clientId;
    Message m_will;
    QList<BrokerAddress> m_addresses;
    /// The broker the client connects to, or is connected to.
    std::atomic<int> m_current{0};
    /// A connection that lasts this long is no broker or client that keeps dropping at once.
    static constexpr std::chrono::seconds kStayedUp{10};
    /// Touched only by the client's thread, and set before start().
    ReconnectBackoff m_backoff{std::chrono::seconds(30)};
    /// Touched only by the client's thread.
    QString m_lastFailure;
    std::chrono::steady_clock::time_point m_lastFailureAt;
    ConnectedHandler m_onConnected;
    MessageHandler m_onMessage;
    RefusedHandler m_onSubscriptionRefused;
    QString m_userShown;
    UnansweredTopics m_subscriptions;
    mosquitto* m_mosq = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    /// Under startInLoop(): the eventfd that tells the loop of a new connection, the socket the
    /// loop drives (-1 while the client's thread owns the connection).
    int m_loopWakeFd = -1;
    std::atomic<int> m_loopSocket{-1};
    bool m_connectorOwns = true;
    /// When the broker took the connection, on the thread that reads it (set: it has not ended
    /// yet); and whether the last one stayed up, handed to the client's thread under m_mutex.
    std::optional<std::chrono::steady_clock::time_point> m_acceptedAt;
    bool m_lastStayedUp = false;
};
