/*
 * Builds a small network of namespaces for tests and runs the relay, the box and their message
 * broker in it. The constructor links the namespaces, makes a password for each user and then
 * starts either one broker or a NATS cluster, in that order because the broker needs the addresses
 * and users. startRelay and startBox write a configuration whose broker part comes from
 * brokerSection, start the program and wait until its output shows it is ready. The start methods
 * leave their broker errors in m_error.
 */
#include "remoteroadlab.h"

#include <QFile>
#include <QTest>

namespace {

// Rights by user, where + stands for one topic level and # for all below. The relay writes wake
// and reads ack and state; a box user does the reverse and only under its own name, so BOX123
// can't touch topics of OTHER1. The names must match the users the constructor creates.
constexpr char kAcl[] = R"(user orbeck-relay
topic write ambrel/box/+/wake
topic read ambrel/box/+/ack/+
topic read ambrel/box/+/ack
topic read ambrel/box/+/state
topic write ambrel/box/+/status
topic read ambrel/box/access-check/wake

user watcher
topic read ambrel/#

user BOX123
topic readwrite ambrel/box/BOX123/wake
topic write ambrel/box/BOX123/ack
topic write ambrel/box/BOX123/state
topic read ambrel/box/BOX123/status
topic write ambrel/box/BOX123/ack/+
topic read ambrel/box/BOX123/ack/access-check
topic read ambrel/box/BOX123/state

user OTHER1
topic readwrite ambrel/box/OTHER1/wake
topic write ambrel/box/OTHER1/ack
topic write ambrel/box/OTHER1/state
topic read ambrel/box/OTHER1/status
topic write ambrel/box/OTHER1/ack/+
topic read ambrel/box/OTHER1/ack/access-check
topic read ambrel/box/OTHER1/state
)";

/// Fails the calling test function with the process's output unless the text shows up.
bool waitForLine(NetnsProcess& process, const QByteArray& text)
{
    // The text is looked for in all output so far, so a line printed before this call counts at
    // once. The wait also ends early when the process does.
    if (process.waitForOutput(text, 15'000))
        return true;
    qWarning("%s", process.output().constData());
    return false;
}

} // namespace

bool linkRemoteRoad(NetnsGroup& netns)
{
    // Only home is on both links; cloud and pc share none, so neither has the other as a direct
    // neighbour.
    return netns.link({"cloud", "rc0", "203.0.113.1/24", "home", "rh0", "203.0.113.2/24"}) &&
           netns.link({"home", "rh1", "192.0.2.1/24", "pc", "rp0", "192.0.2.2/24"});
}

RemoteRoadLab::RemoteRoadLab()
    : m_netns(QStringLiteral("orbeck-road-%1-").arg(::getpid()), {"cloud", "home", "pc"})
{
    if (!linkRemoteRoad(m_netns)) {
        m_error = m_netns.error();
        return;
    }
    // Each password is kept twice: m_users goes to the broker, m_passwords serves the
    // configuration files. Both must be filled before a broker starts.
    for (const QByteArray& user : {QByteArray("orbeck-relay"), QByteArray("watcher"),
                                   QByteArray(kBoxSn), QByteArray(kOtherSn)}) {
        m_passwords.insert(user, TestBroker::newPassword());
        m_users.append({user, m_passwords.value(user)});
    }
    if (onNats())
        startCluster();
    else
        restartBroker();
}

bool RemoteRoadLab::startCluster()
{
    std::array<QByteArray, NatsCluster::kNodes> addresses;
    for (int node = 0; node < NatsCluster::kNodes; ++node) {
        addresses[node] = "203.0.113.1" + QByteArray::number(node + 1);
        if (!runIp({"-n", cloud(), "address", "add", addresses[node] + "/24", "dev", "rc0"},
                   &m_error))
            return false;
    }
    m_cluster = std::make_unique<NatsCluster>(cloud(), addresses);
    NatsCluster& cluster = *m_cluster;
    // The watcher reads at QoS 1 too, which NATS delivers through subjects of its own.
    const bool ready =
        cluster.addRelay("orbeck-relay", password("orbeck-relay")) &&
        cluster.addBox(kBoxSn, password(kBoxSn)) && cluster.addBox(kOtherSn, password(kOtherSn)) &&
        cluster.addUser("watcher", password("watcher"), {}, {"ambrel.>", "$MQTT.sub.>"}) &&
        cluster.start("watcher", password("watcher"));
    // Taken on success as well; the chain above stops at the first step that fails.
    m_error = cluster.error();
    return ready;
}

QByteArray RemoteRoadLab::brokerHost() const
{
    return m_cluster ? m_cluster->address(0) : QByteArray(kRelayHost);
}

bool RemoteRoadLab::restartBroker(const QByteArray& extraConfig)
{
    // startBroker constructs the new broker before its assignment drops the old one, and both use
    // the same host and port, so the old one has to stop first.
    stopBroker();
    return startBroker(extraConfig);
}

bool RemoteRoadLab::startBroker(const QByteArray& extraConfig)
{
    m_broker =
        std::make_unique<TestBroker>(cloud(), kRelayHost, kBrokerPort, m_users, kAcl, extraConfig);
    m_error = m_broker->error();
    return m_error.isEmpty();
}

bool RemoteRoadLab::startSecondBroker()
{
    // It has the same users and rights as the first and differs in its port, so one set of
    // credentials works on both. Starting it doesn't change what brokerSection writes: that
    // depends on m_bothBrokers.
    m_secondBroker =
        std::make_unique<TestBroker>(cloud(), kRelayHost, kSecondBrokerPort, m_users, kAcl);
    m_error = m_secondBroker->error();
    return m_error.isEmpty();
}

QByteArray RemoteRoadLab::brokerSection(const QByteArray& user) const
{
    const QByteArray host(kRelayHost);
    // The first that applies wins: hosts set explicitly, then the cluster's, then both brokers on
    // their two ports, then the single broker as Host and Port.
    const QByteArray where = !m_hosts.isEmpty() ? "Hosts = " + m_hosts
                             : m_cluster        ? "Hosts = " + m_cluster->hosts()
                             : m_bothBrokers
                                 ? "Hosts = " + host + ':' + QByteArray::number(kBrokerPort) +
                                       ", " + host + ':' + QByteArray::number(kSecondBrokerPort)
                                 : "Host = " + host + "\nPort = " + QByteArray::number(kBrokerPort);
    return "[Broker]\n" + where + "\nUser = " + user + "\nPassword = " + password(user) + "\n";
}

QString RemoteRoadLab::writeConfig(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    // The file holds a broker password, so only its owner may read or write it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

std::unique_ptr<NetnsProcess> RemoteRoadLab::startRelay(quint16 port, const QByteArray& relayLines)
{
    // relayLines come before the [Broker] header, so they belong to the [Relay] section.
    const QByteArray config = "[Relay]\nListen = 0.0.0.0:" + QByteArray::number(port) +
                              "\nAckTimeoutMs = " + QByteArray::number(kAckTimeoutMs) + "\n" +
                              relayLines + "\n" + brokerSection("orbeck-relay");
    // The port in the name gives relays on different ports files of their own; a restart on the
    // same port overwrites its file.
    const QString path = writeConfig(QStringLiteral("relay-%1.conf").arg(port), config);
    auto relay = std::make_unique<NetnsProcess>(cloud(), ORBECK_RELAY_PROGRAM,
                                                QStringList{"--config", path});
    // The two lines may come in either order, as each wait searches the whole output. On failure
    // the process is ended by its destructor when the pointer goes.
    if (!waitForLine(*relay, "listening on") || !waitForLine(*relay, "subscription confirmed"))
        return nullptr;
    return relay;
}

std::unique_ptr<NetnsProcess> RemoteRoadLab::startBox(const QByteArray& sn,
                                                      const QByteArray& boxLines)
{
    // The serial number is also the broker user, so it has to be one of the two box names that
    // have a password and rights.
    const QByteArray config = "[Box]\nSN = " + sn +
                              "\nWakePort = " + QByteArray::number(kWakePort) + "\n" + boxLines +
                              "\n" + brokerSection(sn);
    const QString path = writeConfig("box-" + QString::fromLatin1(sn) + ".conf", config);
    auto box =
        std::make_unique<NetnsProcess>(home(), ORBECK_BOX_PROGRAM, QStringList{"--config", path});
    // The box is handed out only once subscribed, as a wake published earlier could miss it.
    if (!waitForLine(*box, "subscription confirmed"))
        return nullptr;
    return box;
}
