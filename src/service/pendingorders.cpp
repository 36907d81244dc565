/*
 * Holds each order in m_orders until settle, fail, shutdown or the expiry thread takes it out
 * under the mutex; whoever removes it calls its function, which is why that is called once.
 * Functions run after the mutex is released, so they may call add or settle again. A settled order
 * leaves its entry in m_deadlines, which the expiry thread drops later.
 */
#include "service/pendingorders.h"

#include <QList>

// m_expirer is declared last, so the thread starts when all it uses exists.
PendingOrders::PendingOrders(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
    , m_expirer([this] { expireLoop(); })
{}

PendingOrders::~PendingOrders()
{
    // Ends expireLoop; without it join would wait forever.
    shutdown();
    m_expirer.join();
}

void PendingOrders::add(const QString& id, const QString& sn, const MacAddress& mac, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_shutdown) {
            const bool wasEmpty = m_deadlines.empty();
            m_orders.insert(id, Order{sn, mac, std::move(done)});
            m_deadlines.emplace_back(std::chrono::steady_clock::now() + m_timeout, id);
            // Only an empty queue leaves the thread asleep with no deadline; otherwise the front
            // deadline is no later than this one.
            if (wasEmpty)
                m_changed.notify_one();
            return;
        }
    }
    done(false);
}

bool PendingOrders::settle(const QString& id, const QString& sn, const MacAddress& mac, bool ok)
{
    Done done;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_orders.constFind(id);
        // Only the box that was asked, about the MAC it was asked for, can end an order.
        if (it == m_orders.cend() || it->sn != sn || it->mac != mac)
            return false;
        // The iterator from constFind is const and can't be moved from, hence the second find.
        done = std::move(m_orders.find(id)->done);
        m_orders.remove(id);
    }
    m_emptied.notify_all();
    done(ok);
    return true;
}

bool PendingOrders::fail(const QString& id)
{
    Done done;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_orders.find(id);
        if (it == m_orders.end())
            return false;
        done = std::move(it->done);
        m_orders.erase(it);
    }
    m_emptied.notify_all();
    done(false);
    return true;
}

void PendingOrders::shutdown()
{
    QList<Done> left;
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
        for (Order& order : m_orders)
            left.append(std::move(order.done));
        m_orders.clear();
        m_deadlines.clear();
    }
    m_changed.notify_all();
    m_emptied.notify_all();
    for (const Done& done : left)
        done(false);
}

bool PendingOrders::waitUntilEmpty(std::chrono::milliseconds most)
{
    std::unique_lock lock(m_mutex);
    // An order leaves m_orders before its function is called, so true may come while the last one
    // still runs.
    return m_emptied.wait_for(lock, most, [this] { return m_orders.isEmpty(); });
}

qsizetype PendingOrders::size() const
{
    std::lock_guard lock(m_mutex);
    return m_orders.size();
}

void PendingOrders::expireLoop()
{
    std::unique_lock lock(m_mutex);
    while (!m_shutdown) {
        if (m_deadlines.empty()) {
            m_changed.wait(lock);
            continue;
        }
        // A copy, since shutdown may clear the queue while wait_until has the mutex released.
        const auto [deadline, id] = m_deadlines.front();
        auto it = m_orders.find(id);
        // Settled already: dropped without waiting for its deadline, so that under load this
        // thread wakes once per time-out rather than once per order.
        if (it == m_orders.end()) {
            m_deadlines.pop_front();
            continue;
        }
        if (std::chrono::steady_clock::now() < deadline) {
            m_changed.wait_until(lock, deadline);
            continue;
        }
        m_deadlines.pop_front();
        Done done = std::move(it->done);
        m_orders.erase(it);
        m_emptied.notify_all();
        lock.unlock();
        done(false);
        lock.lock();
    }
}
