/*
 * Sleeps in one poll over four descriptors, then serves what woke it: address changes, the
 * broker's connection, and tasks posted from other threads. Posting and stopping both write to the
 * same eventfd, which cuts the sleep short. Nothing runs before start(), and stop() joins the
 * thread, after which tasks still queued are not run.
 */
#include "orbeck-box/boxloop.h"

#include "base/localaddresscache.h"
#include "mqtt/mqttclient.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

/// The longest sleep: the broker connection's keep-alive is counted in seconds.
constexpr int kLongestWaitMs = 1000;

} // namespace

BoxLoop::BoxLoop(MqttClient& broker, LocalAddressCache& addresses)
    : m_broker(broker)
    , m_addresses(addresses)
{}

BoxLoop::~BoxLoop()
{
    // The loop polls m_wake, so it must end before the close.
    stop();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool BoxLoop::start(QString& error)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        error = QStringLiteral("box loop: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void BoxLoop::stop()
{
    if (!m_thread.joinable())
        return;
    // Set before the write, so that the woken loop finds it.
    m_stopping = true;
    ::eventfd_write(m_wake, 1);
    m_thread.join();
}

void BoxLoop::post(std::function<void()> task)
{
    if (m_stopping)
        return;
    {
        const std::lock_guard lock(m_postedLock);
        m_posted.push_back(std::move(task));
    }
    ::eventfd_write(m_wake, 1);
}

void BoxLoop::runPosted()
{
    // Swapped out so that tasks run with the lock free; one may post another, which waits for the
    // next round.
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(m_postedLock);
        tasks.swap(m_posted);
    }
    for (const auto& task : tasks)
        task();
}

void BoxLoop::run()
{
    while (!m_stopping) {
        pollfd waitFor[] = {{m_wake, POLLIN, 0},
                            {m_addresses.fd(), POLLIN, 0},
                            {m_broker.loopWakeFd(), POLLIN, 0},
                            {m_broker.loopSocket(), POLLIN, 0}};
        // Asked for only with data waiting: a socket is nearly always writable, and poll would
        // return at once each round.
        if (m_broker.loopWantsWrite())
            waitFor[3].events |= POLLOUT;
        ::poll(waitFor, 4, kLongestWaitMs);
        if (waitFor[0].revents & POLLIN) {
            // Resets the counter before runPosted() takes the queue: a task pushed after that
            // writes again and wakes the next round.
            eventfd_t count = 0;
            ::eventfd_read(m_wake, &count);
            if (m_stopping)
                break;
        }
        // Addresses first: a change the kernel told of before an order came is used for it.
        if (waitFor[1].revents & POLLIN)
            m_addresses.readEvents();
        m_broker.serviceLoop(waitFor[2].revents & POLLIN,
                             waitFor[3].revents & (POLLIN | POLLHUP | POLLERR),
                             waitFor[3].revents & POLLOUT);
        runPosted();
    }
}
