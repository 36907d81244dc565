#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <QList>
#include <QtGlobal>
#include <thread>

/// Whether the broker lets a client write and read the topics its work needs. Under MQTT 3.1.1 a
/// broker acknowledges a message its access rules drop, and Mosquitto confirms a subscription
/// whatever its rules say and then quietly holds back what they deny: so after each connection
/// the client sends a check to each such topic, one it also reads, and waits for each to come
/// back. The checks that stay away for the whole wait are reported together, once per round, on
/// a thread of the check's own.
class ReadBackCheck final
{
public:
    /// Gets the indexes, in the order given to sent(), of the checks that did not come back.
    using SilenceHandler = std::function<void(const QList<int>& silent)>;

    ReadBackCheck(std::chrono::milliseconds wait, SilenceHandler onSilence);
    ~ReadBackCheck();
    Q_DISABLE_COPY_MOVE(ReadBackCheck)

    /// A round of this many checks went out: the wait starts again, and the last round's
    /// outcome is forgotten.
    void sent(int count);
    /// The check came back, or its failure is known otherwise (the broker refused to let it be
    /// read): it is not reported as silent.
    void settled(int check);

private:
    void run();

    const std::chrono::milliseconds m_wait;
    const SilenceHandler m_onSilence;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    /// The checks of the current round still out.
    QList<bool> m_out;
    bool m_stopping = false;
    unsigned m_round = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
