#pragma once

#include "core/net/listedmac.h"
#include "core/net/networkwatcher.h"
#include "core/wake/wakenetwork.h"
#include "netns.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <QSemaphore>
#include <QStringList>
#include <QThread>

// Stand-ins for the network of a power-on, and the real sender run inside a test namespace.

// What happened, in order: messages shown and calls that reached the network stand-ins.
class Journal
{
public:
    void add(const QString& event)
    {
        const std::lock_guard lock(m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_events;
};

class FakePacketSender final : public PacketSender
{
public:
    struct Sent
    {
        QByteArray localAddress;
        QByteArray packet;
        quint16 port;
        QByteArray destination;
    };

    FakePacketSender(Journal& journal, QList<QByteArray> addresses)
        : m_journal(journal)
        , m_addresses(std::move(addresses))
    {}
    QList<QByteArray> readLocalAddresses() override
    {
        m_journal.add("addresses");
        return m_addresses;
    }
    QList<QByteArray> readIPv6Interfaces() override
    {
        m_journal.add("ipv6 interfaces");
        return m_ipv6Interfaces;
    }
    /// The interfaces readIPv6Interfaces gives; none unless set.
    void setIPv6Interfaces(QList<QByteArray> names) { m_ipv6Interfaces = std::move(names); }
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override
    {
        m_journal.add(QString("send from ") + localAddress);
        const std::lock_guard lock(m_mutex);
        m_sent.append({localAddress,
                       QByteArray(reinterpret_cast<const char*>(packet.data()), packet.size()),
                       target.port, target.address});
        if (!m_failing.contains(localAddress))
            return SendOutcome::Sent;
        error = ENETUNREACH;
        return SendOutcome::SendFailed;
    }
    /// Sends from these addresses (or, to all IPv6 nodes, on these interfaces) fail, as the system
    /// does without a route.
    void failFrom(QList<QByteArray> addresses)
    {
        const std::lock_guard lock(m_mutex);
        m_failing = std::move(addresses);
    }
    QList<Sent> sent() const
    {
        const std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    Journal& m_journal;
    QList<QByteArray> m_addresses;
    QList<QByteArray> m_ipv6Interfaces;
    mutable std::mutex m_mutex;
    QList<Sent> m_sent;
    QList<QByteArray> m_failing;
};

class FakeHttpPoster final : public HttpPoster
{
public:
    explicit FakeHttpPoster(Journal& journal, QByteArray reply = {})
        : m_journal(journal)
        , m_reply(std::move(reply))
    {}
    bool post(const QByteArray& host, const QByteArray& objectPath, const QByteArray& optionalData,
              const QByteArray& refererPath, QByteArray& response, HttpFailure& failure) override
    {
        m_journal.add("post " + host + objectPath + " " + optionalData + " " + refererPath);
        m_thread = QThread::currentThread();
        // Held until the test lets go, to look at the window meanwhile.
        if (m_gate && !m_gate->tryAcquire(1, 10'000))
            return false;
        response = m_reply;
        if (!m_answered)
            failure = m_failure;
        return m_answered;
    }
    void holdUntil(QSemaphore* gate) { m_gate = gate; }
    /// The exchange fails after the reply so far was read.
    void failAfterReply() { m_answered = false; }
    /// The exchange fails for this reason.
    void failWith(const HttpFailure& failure)
    {
        m_answered = false;
        m_failure = failure;
    }
    QThread* thread() const { return m_thread; }

private:
    Journal& m_journal;
    QByteArray m_reply;
    QSemaphore* m_gate = nullptr;
    bool m_answered = true;
    HttpFailure m_failure{HttpFailureReason::TimedOut, 0, {}};
    std::atomic<QThread*> m_thread = nullptr;
};

// The real sender, run on a thread inside a namespace of the test.
class NetnsPacketSender final : public PacketSender
{
public:
    explicit NetnsPacketSender(QString netns)
        : m_netns(std::move(netns))
    {}
    QList<QByteArray> readLocalAddresses() override
    {
        QList<QByteArray> addresses;
        runInNetns(m_netns, [&] { addresses = m_real.readLocalAddresses(); });
        return addresses;
    }
    QList<QByteArray> readIPv6Interfaces() override
    {
        QList<QByteArray> names;
        runInNetns(m_netns, [&] { names = m_real.readIPv6Interfaces(); });
        return names;
    }
    SendOutcome send(const char* localAddress, const MagicPacket& packet,
                     const MagicPacketTarget& target, int& error) override
    {
        SendOutcome outcome = SendOutcome::NotSent;
        runInNetns(m_netns, [&] { outcome = m_real.send(localAddress, packet, target, error); });
        return outcome;
    }

private:
    QString m_netns;
    SystemPacketSender m_real;
};

/// The real request to the power-on service, made from inside a namespace of the test.
class NetnsHttpPoster final : public HttpPoster
{
public:
    explicit NetnsHttpPoster(QString netns)
        : m_netns(std::move(netns))
    {}
    bool post(const QByteArray& host, const QByteArray& objectPath, const QByteArray& optionalData,
              const QByteArray& refererPath, QByteArray& response, HttpFailure& failure) override
    {
        bool answered = false;
        runInNetns(m_netns, [&] {
            answered = m_real.post(host, objectPath, optionalData, refererPath, response, failure);
        });
        return answered;
    }

private:
    QString m_netns;
    CurlHttpPoster m_real;
};

/// The real networks as seen from inside a namespace of the test: each call runs there, on a
/// thread of its own, with what the real watcher remembers between calls.
class NetnsNetworkWatcher final : public NetworkWatcher
{
public:
    explicit NetnsNetworkWatcher(QString netns)
        : m_netns(std::move(netns))
    {}
    OnlineStatus status(const ComputerEntry& entry, std::stop_token stop) override
    {
        OnlineStatus status = OnlineStatus::Unknown;
        runInNetns(m_netns, [&] { status = m_real.status(entry, stop); });
        return status;
    }
    WaitOutcome waitUntilOnline(const MacAddress& mac, std::chrono::milliseconds limit,
                                const WaitProgress& progress, std::stop_token stop) override
    {
        WaitOutcome outcome{WaitResult::NoNetwork, {}, {}};
        runInNetns(m_netns, [&] { outcome = m_real.waitUntilOnline(mac, limit, progress, stop); });
        return outcome;
    }
    ScanResult scan(const ComputerList& listed, const ScanProgress& progress,
                    std::stop_token stop) override
    {
        ScanResult result;
        runInNetns(m_netns, [&] { result = m_real.scan(listed, progress, stop); });
        return result;
    }

private:
    QString m_netns;
    SystemNetworkWatcher m_real;
};

// Stands in for the local networks of the window: answers what the test set, on the thread that
// asks, and records who asked. A gate holds a wait until the test lets go or the window stops it.
class FakeNetworkWatcher final : public NetworkWatcher
{
public:
    OnlineStatus status(const ComputerEntry& entry, std::stop_token) override
    {
        const std::lock_guard lock(m_mutex);
        m_asked.append(entry.name);
        m_threads.append(QThread::currentThread());
        return m_status;
    }
    WaitOutcome waitUntilOnline(const MacAddress& mac, std::chrono::milliseconds limit,
                                const WaitProgress& progress, std::stop_token stop) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_waitedFor.append(formatMacAddress(mac));
            m_waitLimit = limit;
            m_threads.append(QThread::currentThread());
        }
        ++m_active;
        progress(std::chrono::milliseconds(1000));
        WaitOutcome outcome = m_waitOutcome;
        while (m_gate && !m_gate->tryAcquire(1, 10)) {
            if (stop.stop_requested()) {
                outcome = {WaitResult::Cancelled, {}, {}};
                break;
            }
        }
        --m_active;
        return outcome;
    }
    ScanResult scan(const ComputerList& listed, const ScanProgress& progress,
                    std::stop_token stop) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_scannedWith = listed;
            m_threads.append(QThread::currentThread());
        }
        ++m_active;
        progress(1, 2);
        ScanResult result = m_scanResult;
        while (m_gate && !m_gate->tryAcquire(1, 10)) {
            if (stop.stop_requested()) {
                result.cancelled = true;
                break;
            }
        }
        progress(2, 2);
        // Matched as the real scan matches: the first entry whose MAC reads as the device's.
        for (ScannedDevice& device : result.devices) {
            if (const ComputerEntry* entry = findListedMac(listed, device.mac))
                device.listedName = entry->name;
        }
        --m_active;
        return result;
    }

    void setStatus(OnlineStatus status)
    {
        const std::lock_guard lock(m_mutex);
        m_status = status;
    }
    void setWaitOutcome(const WaitOutcome& outcome) { m_waitOutcome = outcome; }
    void setScanResult(const ScanResult& result) { m_scanResult = result; }
    /// Waits and scans hold until the gate is released (or stopped).
    void holdUntil(QSemaphore* gate) { m_gate = gate; }

    QStringList asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    QStringList waitedFor() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waitedFor;
    }
    std::chrono::milliseconds waitLimit() const
    {
        const std::lock_guard lock(m_mutex);
        return m_waitLimit;
    }
    ComputerList scannedWith() const
    {
        const std::lock_guard lock(m_mutex);
        return m_scannedWith;
    }
    QList<QThread*> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }
    /// Waits and scans running right now.
    int active() const { return m_active; }

private:
    mutable std::mutex m_mutex;
    OnlineStatus m_status = OnlineStatus::Online;
    WaitOutcome m_waitOutcome{WaitResult::Online, std::chrono::milliseconds(0), {}};
    ScanResult m_scanResult;
    QSemaphore* m_gate = nullptr;
    QStringList m_asked;
    QStringList m_waitedFor;
    std::chrono::milliseconds m_waitLimit{0};
    ComputerList m_scannedWith;
    QList<QThread*> m_threads;
    std::atomic<int> m_active = 0;
};
