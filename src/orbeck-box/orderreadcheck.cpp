/*
 * A single thread sleeps until a check goes out, then until its deadline, and calls m_onSilence if
 * nothing settled it; one mutex guards the flags, the count and the deadline.
 */
#include "orbeck-box/orderreadcheck.h"

OrderReadCheck::OrderReadCheck(std::chrono::milliseconds wait, std::function<void()> onSilence)
    : m_wait(wait)
    , m_onSilence(std::move(onSilence))
    , m_thread([this] { run(); })
{}

OrderReadCheck::~OrderReadCheck()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void OrderReadCheck::sent()
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = true;
        // Tells run() that a newer check replaced the one it waits for: with a 10 s wait, checks
        // at 0 s and 4 s report once, at 14 s.
        ++m_check;
        m_deadline = std::chrono::steady_clock::now() + m_wait;
    }
    m_changed.notify_all();
}

void OrderReadCheck::settled()
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting = false;
    }
    m_changed.notify_all();
}

void OrderReadCheck::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_changed.wait(lock, [this] { return m_stopping || m_waiting; });
        const unsigned check = m_check;
        // Ends early when the check settles, a newer one goes out, or the box stops.
        if (m_changed.wait_until(lock, m_deadline,
                                 [&] { return m_stopping || !m_waiting || m_check != check; }))
            continue;
        // Cleared before unlocking: a sent() made during the callback then stands, and starts the
        // next wait.
        m_waiting = false;
        lock.unlock();
        m_onSilence();
        lock.lock();
    }
}
