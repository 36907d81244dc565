#pragma once

#include "core/list/macaddress.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <QByteArray>
#include <QList>
#include <QString>
#include <thread>

/// Every Ethernet frame that arrives at one interface of a namespace, read by a packet socket
/// opened there, from creation until the object goes: what a computer on the LAN would see.
class PacketWatch final
{
public:
    /// Null when the socket can't be opened in the namespace.
    static std::unique_ptr<PacketWatch> openIn(const QString& netns, const char* interface);
    ~PacketWatch();
    Q_DISABLE_COPY_MOVE(PacketWatch)

    /// The frames that arrived so far, whole, from the Ethernet header on.
    QList<QByteArray> frames() const;
    /// Runs once for each frame that arrives from now on, on the watch's own thread.
    void onFrame(std::function<void(const QByteArray& frame)> handler);

    /// ARP requests among the frames, from the sender's MAC, for the address asked about.
    static bool isArpRequest(const QByteArray& frame, const MacAddress& from, QByteArray dotted);
    /// ARP and IPv4 frames from the MAC: anything a probe of a computer would be.
    static bool isArpOrIPv4From(const QByteArray& frame, const MacAddress& from);
    /// How many of the frames satisfy the test.
    int count(const std::function<bool(const QByteArray&)>& test) const;
    /// Waits until no frame that satisfies the test has come for quietMs, for at most withinMs;
    /// false when frames kept coming.
    bool waitForQuiet(const std::function<bool(const QByteArray&)>& test, int quietMs,
                      int withinMs) const;

private:
    explicit PacketWatch(int fd);
    void run();

    const int m_fd;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_frames;
    std::function<void(const QByteArray&)> m_handler;
    std::thread m_thread;
};
