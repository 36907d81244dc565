#include "core/net/hostnames.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <thread>

namespace {

// Lookups run on at most this many threads at once.
constexpr int kMaxThreads = 16;

// What the lookups share with the caller; it lives as long as the longest of them.
struct Lookups
{
    std::mutex mutex;
    std::condition_variable changed;
    QList<IPv4> queue;
    QHash<IPv4, QString> names;
    int running = 0;
    bool abandoned = false;
};

} // namespace

QString systemReverseLookup(IPv4 address)
{
    // One try of one second per name server, for this thread only: a dead server costs seconds,
    // not the minute of the defaults.
    if (res_init() == 0) {
        _res.retrans = 1;
        _res.retry = 1;
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&from), sizeof from, host, sizeof host,
                      nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return QString::fromUtf8(host);
}

QHash<IPv4, QString> lookUpHostNames(const QList<IPv4>& addresses, std::chrono::milliseconds bound,
                                     const ReverseLookup& lookup)
{
    if (addresses.isEmpty())
        return {};
    auto shared = std::make_shared<Lookups>();
    shared->queue = addresses;
    const int threadCount = std::min<int>(kMaxThreads, static_cast<int>(addresses.size()));
    std::vector<std::thread> threads;
    shared->running = threadCount;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([shared, lookup] {
            std::unique_lock lock(shared->mutex);
            while (!shared->queue.isEmpty() && !shared->abandoned) {
                const IPv4 address = shared->queue.takeFirst();
                lock.unlock();
                const QString name = lookup(address);
                lock.lock();
                if (!name.isEmpty())
                    shared->names.insert(address, name);
            }
            --shared->running;
            shared->changed.notify_all();
        });
    }
    std::unique_lock lock(shared->mutex);
    const bool allDone =
        shared->changed.wait_for(lock, bound, [&] { return shared->running == 0; });
    shared->abandoned = true;
    const QHash<IPv4, QString> names = shared->names;
    lock.unlock();
    for (std::thread& thread : threads) {
        // A thread stuck in the resolver keeps only the shared state alive, and ends on its own.
        if (allDone)
            thread.join();
        else
            thread.detach();
    }
    return names;
}
