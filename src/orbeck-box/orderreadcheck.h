#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <QtGlobal>
#include <thread>

/// Whether the broker lets the box read its orders. Mosquitto confirms a subscription whatever
/// its access rules say and then quietly holds back what the rules deny, so the box sends a check
/// to its own order topic after each connection and waits for it to come back. Silence for the
/// whole wait is reported, once per check, on a thread of the check's own.
class OrderReadCheck final
{
public:
    OrderReadCheck(std::chrono::milliseconds wait, std::function<void()> onSilence);
    ~OrderReadCheck();
    Q_DISABLE_COPY_MOVE(OrderReadCheck)

    /// A check went out: the wait starts again.
    void sent();
    /// The check came back, or can't (the broker refused to take it): nothing is reported.
    void settled();

private:
    void run();

    const std::chrono::milliseconds m_wait;
    const std::function<void()> m_onSilence;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_waiting = false;
    bool m_stopping = false;
    unsigned m_check = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
