#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <QString>
#include <QtGlobal>
#include <thread>
#include <vector>

class LocalAddressCache;
class MqttClient;

/// The box's working thread: one loop reads and writes the broker's connection (started with
/// MqttClient::startInLoop) and follows the machine's addresses, so that each order is carried
/// out and acknowledged on the thread that read it, with no hand-off between threads. The
/// client's own thread only connects.
class BoxLoop final
{
public:
    BoxLoop(MqttClient& broker, LocalAddressCache& addresses);
    ~BoxLoop();
    Q_DISABLE_COPY_MOVE(BoxLoop)

    /// Starts the thread; false, with error set, when it can't be woken for the stop.
    bool start(QString& error);
    /// Ends the loop and waits for it: the broker's connection is then the caller's.
    void stop();
    /// Runs the task on the loop's thread, soon: the broker's connection is that thread's alone,
    /// so work done elsewhere (a status probe) hands its message over this way. Tasks posted
    /// after the stop are dropped.
    void post(std::function<void()> task);

private:
    void run();
    void runPosted();

    MqttClient& m_broker;
    LocalAddressCache& m_addresses;
    /// Wakes the loop for the stop.
    int m_wake = -1;
    std::atomic<bool> m_stopping{false};
    std::mutex m_postedLock;
    std::vector<std::function<void()>> m_posted;
    std::thread m_thread;
};
