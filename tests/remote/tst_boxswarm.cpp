/*
 * Load-tests the relay: one network namespace holds a broker, the relay, a process simulating 300
 * boxes and a driver that sends orders. The set-up runs once and writes the logins, access rules
 * and relay configuration that both data rows share. Each row then starts its own broker, relay
 * and swarm in that order, waiting for each to be ready before orders flow. The verdict comes from
 * a separate matching program, which compares the driver's log of answers with the swarm's log of
 * orders.
 */
#include "netns.h"
#include "netnsprocess.h"
#include "testbroker.h"

#include <memory>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A few hundred simulated boxes on one Mosquitto, orders to random boxes through a relay: every
// order is answered, each SUCCESS matches exactly one packet a box counted, and no order is
// counted twice, also when the broker goes away and comes back while orders go on.
class TestBoxSwarm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyAnswerIsTrue_data();
    void everyAnswerIsTrue();

private:
    std::unique_ptr<NetnsGroup> m_netns;
    QTemporaryDir m_dir;
    // The relay's entry must stay first, because its configuration takes the password from
    // m_users.first().
    QList<TestBroker::User> m_users;
    QByteArray m_acl;
};

namespace {

// Sizes the user list, the swarm and the driver's range alike, so that no order names a box
// without a login.
constexpr int kBoxes = 300;
constexpr char kAddress[] = "127.0.0.1";
constexpr quint16 kBrokerPort = 1883;
constexpr quint16 kRelayPort = 8080;

// Pads to five digits: box 7 becomes S00007.
QByteArray snOf(int box)
{
    return "S" + QByteArray::number(box).rightJustified(5, '0');
}

bool writePrivateFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

/// The boxes connected now, from the last line of the swarm's stats.
int connectedNow(const QString& statsFile)
{
    QFile file(statsFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Trimming drops the final newline, which would otherwise make the last element empty. An
    // empty file still splits into one empty element, so last() is valid and the result is 0.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    const QByteArray last = lines.last();
    const qsizetype at = last.indexOf("connected=");
    // The number starts 10 characters after the match, the length of "connected=". With the match
    // at 0 and "300" followed by a space at 13, the length is 13 - 0 - 10 = 3.
    return at < 0 ? 0 : last.mid(at + 10, last.indexOf(' ', at) - at - 10).toInt();
}

bool waitForConnected(const QString& statsFile, int boxes, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (connectedNow(statsFile) >= boxes)
            return true;
        QTest::qWait(200);
    }
    return false;
}

/// Runs a program to its end: its exit code, or -1; its output in output.
int runToEnd(const QString& program, const QStringList& arguments, QByteArray& output,
             int timeoutMs)
{
    // A program that can't start, overruns its time or crashes gives -1, so no such case passes
    // for exit code 0. On a timeout, output is left untouched.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

void TestBoxSwarm::initTestCase()
{
    ORBECK_SKIP_WITHOUT_NETNS();
    QVERIFY(m_dir.isValid());
    // The process id in the prefix keeps namespaces of concurrent runs apart.
    m_netns = std::make_unique<NetnsGroup>(QStringLiteral("orbeck-swarm-%1-").arg(::getpid()),
                                           QStringList{"cloud"});
    QVERIFY2(m_netns->error().isEmpty(), qPrintable(m_netns->error()));
    // The broker's users and rules as the set-up scripts write them: one user per box, its SN,
    // allowed only its own topics.
    m_users.append({"orbeck-relay", TestBroker::newPassword()});
    m_acl = "user orbeck-relay\ntopic write ambrel/box/+/wake\ntopic read ambrel/box/+/ack/+\n"
            "topic read ambrel/box/+/ack\ntopic read ambrel/box/+/state\n"
            "topic write ambrel/box/+/status\ntopic read ambrel/box/access-check/wake\n";
    QByteArray passwords;
    for (int box = 0; box < kBoxes; ++box) {
        const QByteArray sn = snOf(box);
        m_users.append({sn, TestBroker::newPassword()});
        // The swarm logs in from this file, so it must carry the same passwords as the broker's
        // user list.
        passwords += sn + ' ' + m_users.last().password + '\n';
        m_acl += "\nuser " + sn + "\ntopic readwrite ambrel/box/" + sn +
                 "/wake\ntopic write ambrel/box/" + sn + "/ack/+\ntopic write ambrel/box/" + sn +
                 "/state\ntopic read ambrel/box/" + sn + "/status\n";
    }
    QVERIFY(writePrivateFile(m_dir.filePath("boxes.pw"), passwords));
    // The limits are far above the load: 150 orders a second from one address is a rate of 9000 a
    // minute, and a refused order would spoil the count.
    const QByteArray relay =
        "[Relay]\nListen = " + QByteArray(kAddress) + ':' + QByteArray::number(kRelayPort) +
        "\nAckTimeoutMs = 10000\nRateLimitPerMinute = 1000000\nFailedOrdersPerMinute = 1000000\n"
        "FailedOrdersPerMinutePerNetwork = 1000000\nFailedOrdersPerMinuteOverall = 1000000\n"
        "MaxConnectionsPerIp = 2000\nLogLevel = notice\n[Broker]\nHost = " +
        QByteArray(kAddress) + "\nPort = " + QByteArray::number(kBrokerPort) +
        "\nUser = orbeck-relay\nPassword = " + m_users.first().password + "\n";
    QVERIFY(writePrivateFile(m_dir.filePath("relay.conf"), relay));
}

void TestBoxSwarm::everyAnswerIsTrue_data()
{
    QTest::addColumn<bool>("brokerRestarts");
    // Goes into the file names, so the second row can't take the first row's stats for its own
    // boxes being connected.
    QTest::addColumn<int>("tag");
    QTest::newRow("steady broker") << false << 1;
    QTest::newRow("broker restarted while orders go on") << true << 2;
}

void TestBoxSwarm::everyAnswerIsTrue()
{
    QFETCH(bool, brokerRestarts);
    QFETCH(int, tag);
    const QString cloud = m_netns->name("cloud");
    auto broker = std::make_unique<TestBroker>(cloud, kAddress, kBrokerPort, m_users, m_acl);
    QVERIFY2(broker->error().isEmpty(), qPrintable(broker->error()));
    NetnsProcess relay(cloud, ORBECK_RELAY_PROGRAM, {"--config", m_dir.filePath("relay.conf")});
    QVERIFY2(relay.waitForOutput("subscription confirmed", 20'000), relay.output().constData());

    const QString stats = m_dir.filePath(QStringLiteral("swarm-%1.stats").arg(tag));
    const QString swarmLog = m_dir.filePath(QStringLiteral("swarm-%1.orders").arg(tag));
    const QString driverLog = m_dir.filePath(QStringLiteral("orders-%1.log").arg(tag));
    auto swarm = std::make_unique<NetnsProcess>(
        cloud, ORBECK_BOX_SWARM_PROGRAM,
        QStringList{"--count", QString::number(kBoxes), "--brokers",
                    QStringLiteral("%1:%2").arg(kAddress).arg(kBrokerPort), "--passwords",
                    m_dir.filePath("boxes.pw"), "--stats", stats, "--order-log", swarmLog});
    // Orders start only once all 300 boxes are connected, as the steady row demands SUCCESS for
    // each one.
    QVERIFY2(waitForConnected(stats, kBoxes, 40'000), swarm->output().constData());

    // 600 orders in 4 s, to random boxes; the broker goes away for a moment after 1 s.
    QProcess driver;
    driver.setProcessChannelMode(QProcess::MergedChannels);
    // Started without waiting for its end, so that the broker can be replaced while orders are
    // being sent.
    driver.start("ip", {"netns", "exec", cloud, ORBECK_ORDER_DRIVER_PROGRAM, "--relays",
                        QStringLiteral("%1:%2").arg(kAddress).arg(kRelayPort), "--rate", "150",
                        "--seconds", "4", "--count", QString::number(kBoxes), "--tag",
                        QString::number(tag), "--log", driverLog});
    QVERIFY(driver.waitForStarted());
    if (brokerRestarts) {
        QTest::qWait(1000);
        // The kill must come first: the assignment below builds the new broker before it destroys
        // the old one, and both use the same port. Users and rules are unchanged, so relay and
        // boxes can log in again.
        broker->process().kill();
        broker = std::make_unique<TestBroker>(cloud, kAddress, kBrokerPort, m_users, m_acl);
        QVERIFY2(broker->error().isEmpty(), qPrintable(broker->error()));
    }
    QVERIFY(driver.waitForFinished(60'000));
    const QByteArray driven = driver.readAll();
    // Stops the swarm before its order log is read, and requires a clean exit.
    QCOMPARE(swarm->terminate(), 0);

    QByteArray matched;
    const int matchExit =
        runToEnd(ORBECK_ORDER_MATCH_PROGRAM, {driverLog, swarmLog}, matched, 30'000);
    QVERIFY2(matchExit == 0, (driven + matched).constData());
    // 150 a second for 4 seconds makes 600; a driver that sent fewer would otherwise pass with too
    // little tested.
    QVERIFY2(matched.contains("orders 600:"), matched.constData());
    // Answered, each order: SUCCESS or ERROR, nothing else and no silence.
    QVERIFY2(matched.contains("; other 0\n"), (driven + matched).constData());
    // A steady broker leaves no excuse for an ERROR, so all 600 must succeed. Across a restart
    // some may fail, but not all. The comma ends the number, so "600," can't match 6000, and the
    // space before "0," keeps 10 from counting as 0.
    if (!brokerRestarts)
        QVERIFY2(matched.contains("SUCCESS matched to one packet 600,"),
                 (driven + matched).constData());
    else
        QVERIFY2(!matched.contains("SUCCESS matched to one packet 0,"), matched.constData());
}

QTEST_GUILESS_MAIN(TestBoxSwarm)
#include "tst_boxswarm.moc"
