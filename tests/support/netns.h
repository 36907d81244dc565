#pragma once

#include "core/list/macaddress.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <thread>
#include <unistd.h>

/// Runs fn on a fresh thread that has entered the named network namespace, and waits for it.
/// False, with fn not run, when the namespace can't be entered.
bool runInNetns(const QString& name, const std::function<void()>& fn);

/// Runs the ip tool, to set namespaces up or change them during a test (always with "-n" and a
/// namespace of the test's own). False, with what went wrong in error, on failure.
bool runIp(const QStringList& arguments, QString* error = nullptr);

/// Network namespaces of this test's own, named after this process and a role ("cloud", "home",
/// ...), so that runs side by side don't meet, joined by veth pairs. Everything lives only inside
/// them; the machine's own interfaces are never touched. All are deleted again with the object.
class NetnsGroup final
{
public:
    struct Link
    {
        QString roleA;
        QString deviceA;
        QString addressA; ///< with its prefix length, e.g. "192.0.2.1/24"
        QString roleB;
        QString deviceB;
        QString addressB;
        bool up = true;
    };

    /// One namespace per role, loopback up in each.
    NetnsGroup(const QString& prefix, const QStringList& roles);
    ~NetnsGroup();
    Q_DISABLE_COPY_MOVE(NetnsGroup)

    /// A veth pair with one end in each role's namespace; false, with error() set, on failure.
    bool link(const Link& link);
    /// Empty while everything is ready; else what went wrong first.
    const QString& error() const { return m_error; }
    /// The namespace's name for "ip netns exec".
    QString name(const QString& role) const { return m_prefix + role; }

private:
    bool ip(const QStringList& arguments);

    QString m_prefix;
    QString m_error;
    QStringList m_created;
};

/// Two network namespaces of their own, named after this process, so that runs side by side
/// don't meet. The sender side and the receiver side are joined by three veth pairs:
///
///   sender             receiver
///   192.0.2.1/24    -- 192.0.2.2/24      up
///   198.51.100.1/24 -- 198.51.100.2/24   up
///   203.0.113.1/24  -- 203.0.113.2/24    down (its address must not be used)
///
/// Loopback is up on both sides. Everything lives only inside the two namespaces; the machine's
/// own interfaces are never touched. Both namespaces are deleted again with the object.
class NetnsPair final
{
public:
    NetnsPair();
    ~NetnsPair();
    Q_DISABLE_COPY_MOVE(NetnsPair)

    /// Empty when both namespaces are ready; else what went wrong.
    const QString& error() const { return m_error; }

    const QString& sender() const { return m_sender; }
    const QString& receiver() const { return m_receiver; }

    /// The sender side's addresses that are up, in the order the system lists them.
    static QList<QByteArray> senderAddresses() { return {"192.0.2.1", "198.51.100.1"}; }

    /// Runs the ip tool with these arguments, to change the namespaces during a test (always
    /// with "-n" and one of the two names). False, with what went wrong in error, on failure.
    bool change(const QStringList& arguments, QString* error = nullptr) const;
    /// The hardware address of an interface inside a namespace, such as the receiver's "wrb0".
    static std::optional<MacAddress> hardwareAddress(const QString& netns, const char* interface);

private:
    NetnsGroup m_group;
    QString m_sender;
    QString m_receiver;
    QString m_error;
};

/// Namespaces need root, which CI has; only an ordinary user's run outside CI skips.
#define ORBECK_SKIP_WITHOUT_NETNS()                                                                \
    if (::geteuid() != 0 && qEnvironmentVariableIsEmpty("CI"))                                     \
    QSKIP("network namespaces need root")

/// Makes the NetnsPair var for the rest of the test, or fails it.
#define ORBECK_NETNS_PAIR(var)                                                                     \
    ORBECK_SKIP_WITHOUT_NETNS();                                                                   \
    const NetnsPair var;                                                                           \
    QVERIFY2(var.error().isEmpty(), qPrintable(var.error()))

/// A TCP connection to address:port made from inside the namespace (the socket stays there);
/// -1 when it can't be made within timeoutMs.
int connectTcpIn(const QString& netns, const QByteArray& address, quint16 port,
                 int timeoutMs = 2000);
/// Waits until something accepts connections at address:port inside the namespace.
bool waitForTcpIn(const QString& netns, const QByteArray& address, quint16 port, int timeoutMs);

/// One received datagram.
struct Datagram
{
    QByteArray data;
    QByteArray source; ///< dotted source address
    quint16 sourcePort = 0;
    QByteArray destination; ///< dotted address it was sent to
};

/// A UDP socket bound to the wildcard address and a port inside a namespace; the socket stays in
/// that namespace while this process reads it from any thread.
class UdpReceiver final
{
public:
    /// Null when the socket could not be made.
    static std::unique_ptr<UdpReceiver> openIn(const QString& netns, quint16 port);
    /// A receiver on 127.0.0.1 of this process's own namespace, on a port of the system's choice.
    static std::unique_ptr<UdpReceiver> openOnLoopback();
    ~UdpReceiver();
    Q_DISABLE_COPY_MOVE(UdpReceiver)

    quint16 port() const { return m_port; }
    /// The next datagram, waiting up to timeoutMs.
    std::optional<Datagram> receive(int timeoutMs);
    /// How many datagrams come in within the time; it waits all of it.
    int countWithin(int ms);

private:
    UdpReceiver(int fd, quint16 port)
        : m_fd(fd)
        , m_port(port)
    {}
    int m_fd;
    quint16 m_port;
};

/// Every frame that reaches one namespace's interfaces from outside, caught at the link layer,
/// to see what a program in the other namespace sent. Root only; reads what the kernel kept.
class FrameCapture final
{
public:
    /// Null when the capture could not be opened.
    static std::unique_ptr<FrameCapture> openIn(const QString& netns);
    ~FrameCapture();
    Q_DISABLE_COPY_MOVE(FrameCapture)

    struct Seen
    {
        /// Dotted IPv4 destinations of the IPv4 packets, and targets of the ARP requests.
        QList<QByteArray> ipv4Destinations;
        QList<QByteArray> arpTargets;
        int dropped = 0; ///< frames the kernel could not keep
    };
    /// What arrived since the last call.
    Seen take();

private:
    explicit FrameCapture(int fd)
        : m_fd(fd)
    {}
    int m_fd;
};

/// A computer that sleeps on the receiver's first link (wrb0): its address 192.0.2.2 is down
/// until a magic packet for the link's MAC arrives on UDP port 9; after the delay it brings the
/// address up. When it does not answer, it only counts the packets.
class SleepingHost final
{
public:
    SleepingHost(const NetnsPair& pair, std::chrono::milliseconds delay, bool wakes);
    ~SleepingHost();
    Q_DISABLE_COPY_MOVE(SleepingHost)

    /// Empty when the host is ready to be woken.
    const QString& error() const { return m_error; }
    const MacAddress& mac() const { return m_mac; }
    int magicPackets() const { return m_magicPackets; }
    bool awake() const { return m_awake; }
    /// When the address came up; meaningful once awake.
    std::chrono::steady_clock::time_point awokeAt() const { return m_awokeAt; }

private:
    void run();

    const NetnsPair& m_pair;
    std::chrono::milliseconds m_delay;
    bool m_wakes;
    QString m_error;
    MacAddress m_mac{};
    std::unique_ptr<UdpReceiver> m_receiver;
    std::atomic<int> m_magicPackets = 0;
    std::atomic<bool> m_awake = false;
    std::atomic<std::chrono::steady_clock::time_point> m_awokeAt{};
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};
