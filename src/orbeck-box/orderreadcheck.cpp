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
        m_bStopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void OrderReadCheck::sent()
{
    {
        std::lock_guard lock(m_mutex);
        m_bWaiting = true;
        ++m_nCheck;
        m_deadline = std::chrono::steady_clock::now() + m_wait;
    }
    m_changed.notify_all();
}

void OrderReadCheck::settled()
{
    {
        std::lock_guard lock(m_mutex);
        m_bWaiting = false;
    }
    m_changed.notify_all();
}

void OrderReadCheck::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        m_changed.wait(lock, [this] { return m_bStopping || m_bWaiting; });
        const unsigned nCheck = m_nCheck;
        // Ends early when the check settles, a newer one goes out, or the box stops.
        if (m_changed.wait_until(lock, m_deadline,
                                 [&] { return m_bStopping || !m_bWaiting || m_nCheck != nCheck; }))
            continue;
        m_bWaiting = false;
        lock.unlock();
        m_onSilence();
        lock.lock();
    }
}
