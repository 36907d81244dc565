/*
 * A worker thread sleeps until sent() marks a round's checks as out, then waits for the deadline
 * while settled() clears marks. What is still marked by then goes to the handler. Marks, round
 * number and deadline are shared under m_mutex.
 */
#include "mqtt/readbackcheck.h"

#include <algorithm>

ReadBackCheck::ReadBackCheck(std::chrono::milliseconds wait, SilenceHandler onSilence)
    : m_wait(wait)
    , m_onSilence(std::move(onSilence))
    , m_thread([this] { run(); })
{}

ReadBackCheck::~ReadBackCheck()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ReadBackCheck::sent(int count)
{
    {
        std::lock_guard lock(m_mutex);
        m_out = QList<bool>(count, true);
        // Lets run() notice a new round even though checks are still out, and take up the new
        // deadline.
        ++m_round;
        m_deadline = std::chrono::steady_clock::now() + m_wait;
    }
    m_changed.notify_all();
}

void ReadBackCheck::settled(int check)
{
    {
        std::lock_guard lock(m_mutex);
        if (check < 0 || check >= m_out.size())
            return;
        m_out[check] = false;
    }
    m_changed.notify_all();
}

void ReadBackCheck::run()
{
    const auto anyOut = [this] {
        return std::ranges::any_of(m_out, [](bool out) { return out; });
    };
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        m_changed.wait(lock, [&] { return m_stopping || anyOut(); });
        const unsigned round = m_round;
        // Ends early when every check settles, a newer round goes out, or the client stops.
        if (m_changed.wait_until(lock, m_deadline,
                                 [&] { return m_stopping || !anyOut() || m_round != round; }))
            continue;
        QList<int> silent;
        for (int check = 0; check < m_out.size(); ++check) {
            if (m_out[check])
                silent.append(check);
        }
        // Cleared before unlocking, so this round is not reported twice and a sent() made while
        // the handler runs keeps its marks.
        m_out.fill(false);
        lock.unlock();
        m_onSilence(silent);
        lock.lock();
    }
}
