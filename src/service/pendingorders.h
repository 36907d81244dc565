#pragma once

#include "core/list/macaddress.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <QHash>
#include <QString>
#include <thread>

/// The relay's orders that wait for their box. Each ends exactly once: with the box's
/// acknowledgement, or when its time is up, or at shutdown. Its end is told to the function given
/// with it, on whichever thread ended it and outside the lock.
class PendingOrders final
{
public:
    using Done = std::function<void(bool acknowledged)>;

    explicit PendingOrders(std::chrono::milliseconds timeout);
    /// Ends what still waits as unacknowledged.
    ~PendingOrders();
    Q_DISABLE_COPY_MOVE(PendingOrders)

    /// After shutdown() the order ends unacknowledged at once.
    void add(const QString& id, const QString& sn, const MacAddress& mac, Done done);
    /// An acknowledgement from box sn. Settles the order only when its id, box and MAC all match;
    /// ok false settles it as unacknowledged. True when an order was settled.
    bool settle(const QString& id, const QString& sn, const MacAddress& mac, bool ok);
    /// Ends one order unacknowledged, as when its order could not be sent.
    bool fail(const QString& id);
    /// Ends every waiting order unacknowledged and refuses new ones.
    void shutdown();
    /// Waits until no order waits any more, or for at most the time given: true when none does.
    bool waitUntilEmpty(std::chrono::milliseconds most);
    qsizetype size() const;

private:
    struct Order
    {
        QString sn;
        MacAddress mac;
        Done done;
    };
    void expireLoop();

    const std::chrono::milliseconds m_timeout;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_emptied;
    QHash<QString, Order> m_orders;
    /// Every order has the same time-out, so the deadlines come in the order of adding.
    std::deque<std::pair<std::chrono::steady_clock::time_point, QString>> m_deadlines;
    bool m_shutdown = false;
    std::thread m_expirer;
};
