#include "base/socketholder.h"
#include "remoteroadlab.h"

#include <cstring>
#include <poll.h>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

/// What systemd listens on for a notify service (NOTIFY_SOCKET): a unix datagram socket, here
/// one of the test's own in a folder of its own.
class NotifySocket final
{
public:
    NotifySocket()
        : m_path(m_dir.filePath(QStringLiteral("notify")).toLocal8Bit())
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (!m_dir.isValid() || size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        m_bound =
            m_socket.get() >= 0 &&
            ::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool valid() const { return m_bound; }
    const QByteArray& path() const { return m_path; }

    /// Every message that arrives within the time, as it came.
    QList<QByteArray> messagesWithin(int ms)
    {
        QList<QByteArray> messages;
        QElapsedTimer clock;
        clock.start();
        for (qint64 left = ms; left > 0; left = ms - clock.elapsed()) {
            pollfd wait{m_socket.get(), POLLIN, 0};
            if (::poll(&wait, 1, int(left)) <= 0)
                continue;
            char buffer[4096];
            const ssize_t read = ::recv(m_socket.get(), buffer, sizeof buffer, 0);
            if (read > 0)
                messages.append(QByteArray(buffer, read));
        }
        return messages;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    SocketHolder m_socket{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    bool m_bound = false;
};

/// The environment that systemd gives a notify service, for the programs the test starts while
/// it lives.
class NotifyEnvironment final
{
public:
    NotifyEnvironment(const QByteArray& socketPath, const QByteArray& watchdogUsec,
                      const QByteArray& watchdogPid)
    {
        qputenv("NOTIFY_SOCKET", socketPath);
        setOrUnset("WATCHDOG_USEC", watchdogUsec);
        setOrUnset("WATCHDOG_PID", watchdogPid);
    }
    ~NotifyEnvironment()
    {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
        qunsetenv("WATCHDOG_PID");
    }
    Q_DISABLE_COPY_MOVE(NotifyEnvironment)

private:
    static void setOrUnset(const char* name, const QByteArray& value)
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
};

} // namespace

// The relay and the box as systemd's notify services: they say when they work, feed the watchdog
// while they run, and say when they stop.
class TestServiceNotify : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void servicesTalkToSystemd_data();
    void servicesTalkToSystemd();

private:
    std::unique_ptr<RemoteRoadLab> m_lab;
};

void TestServiceNotify::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
}

void TestServiceNotify::servicesTalkToSystemd_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<QByteArray>("watchdogUsec");
    QTest::addColumn<QByteArray>("watchdogPid");
    QTest::addColumn<bool>("fed");
    QTest::newRow("relay with a watchdog") << true << QByteArray("400000") << QByteArray() << true;
    QTest::newRow("box with a watchdog") << false << QByteArray("400000") << QByteArray() << true;
    QTest::newRow("relay without a watchdog") << true << QByteArray() << QByteArray() << false;
    // systemd names the process it watches; a watchdog meant for another is not fed.
    QTest::newRow("box, watchdog of another process")
        << false << QByteArray("400000") << QByteArray("1") << false;
}

void TestServiceNotify::servicesTalkToSystemd()
{
    QFETCH(bool, relay);
    QFETCH(QByteArray, watchdogUsec);
    QFETCH(QByteArray, watchdogPid);
    QFETCH(bool, fed);
    NotifySocket systemd;
    QVERIFY(systemd.valid());
    std::unique_ptr<NetnsProcess> service;
    {
        const NotifyEnvironment environment(systemd.path(), watchdogUsec, watchdogPid);
        service = relay ? m_lab->startRelay(8090) : m_lab->startBox();
    }
    QVERIFY(service);

    // A watchdog of 400 ms is fed every 200 ms: 2 s bring about ten feeds, and at least a few
    // however busy the machine.
    const QList<QByteArray> running = systemd.messagesWithin(2000);
    QVERIFY(!running.isEmpty());
    const QByteArray ready = running.first();
    QVERIFY2(ready.startsWith("READY=1\nSTATUS="), ready.constData());
    QVERIFY2(ready.contains(relay ? "listening on 0.0.0.0:8090" : "waking on port"),
             ready.constData());
    const qsizetype feeds = running.count("WATCHDOG=1");
    QCOMPARE(feeds + 1, running.size());
    if (fed)
        QVERIFY2(feeds >= 3, qPrintable(QString::number(feeds)));
    else
        QCOMPARE(feeds, 0);

    QCOMPARE(service->terminate(), 0);
    const QList<QByteArray> stopping = systemd.messagesWithin(500);
    QVERIFY(!stopping.isEmpty());
    QVERIFY2(stopping.last().startsWith("STOPPING=1"), stopping.last().constData());
}

QTEST_GUILESS_MAIN(TestServiceNotify)
#include "tst_servicenotify.moc"
