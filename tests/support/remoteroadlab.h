#pragma once

#include "natscluster.h"
#include "netns.h"
#include "netnsprocess.h"
#include "testbroker.h"

#include <memory>
#include <QTemporaryDir>

/// Links the group's "cloud", "home" and "pc" as drawn below: the remote road's three hosts.
/// False, with the reason in the group's error(), when a link fails.
bool linkRemoteRoad(NetnsGroup& netns);

/// The whole remote road in three namespaces of the test's own:
///
///   cloud                          home                            pc
///   broker, relays                 orbeck-box
///   203.0.113.1/24 ------------- 203.0.113.2/24
///                                192.0.2.1/24 --------------- 192.0.2.2/24 (the sleeping PC)
///
/// The broker listens on 203.0.113.1:1883 with a user for the relays, one per box (its SN) and a
/// watcher that may read everything, and the access rules of a real deployment. Relays and boxes
/// are started on demand and stopped with their objects.
///
/// With ORBECK_TEST_BROKER=nats in the environment, a three-node NATS cluster takes the broker's
/// place, with the same users (made by the shipped scripts): its nodes listen on 203.0.113.11,
/// .12 and .13 (port 1883) in "cloud", and relays and boxes are given all three (Hosts).
class RemoteRoadLab final
{
public:
    static constexpr char kRelayHost[] = "203.0.113.1";
    static constexpr char kBoxSn[] = "BOX123";
    static constexpr char kOtherSn[] = "OTHER1";
    static constexpr char kPcAddress[] = "192.0.2.2";
    static constexpr quint16 kBrokerPort = 1883;
    /// A second broker's, beside the first on the same address.
    static constexpr quint16 kSecondBrokerPort = 1884;
    static constexpr quint16 kWakePort = 9;
    static constexpr int kAckTimeoutMs = 1500;

    RemoteRoadLab();
    Q_DISABLE_COPY_MOVE(RemoteRoadLab)

    /// Whether this run's broker is the NATS cluster rather than Mosquitto.
    static bool onNats() { return qgetenv("ORBECK_TEST_BROKER") == "nats"; }
    /// The cluster, when onNats().
    NatsCluster& cluster() { return *m_cluster; }
    /// Where a client of the test's own reaches the broker (port 1883): on NATS, the first node.
    QByteArray brokerHost() const;

    /// Empty once the namespaces and the broker are ready.
    const QString& error() const { return m_error; }
    QString cloud() const { return m_netns.name("cloud"); }
    QString home() const { return m_netns.name("home"); }
    QString pc() const { return m_netns.name("pc"); }
    TestBroker& broker() { return *m_broker; }
    /// Stops the broker and starts a fresh one with the same users; false, with the reason in
    /// error(), when it does not come up.
    bool restartBroker(const QByteArray& extraConfig = {});
    /// Stops the broker, for startBroker() to bring back.
    void stopBroker() { m_broker.reset(); }
    /// Starts a fresh broker with the lab's users, and these lines added to its configuration;
    /// false, with the reason in error(), when it does not come up. A broker that logs much must
    /// have its output read, or it stops once the pipe is full.
    bool startBroker(const QByteArray& extraConfig = {});
    /// A second broker with the same users and rules, for fail-over; false, with the reason in
    /// error(), when it does not come up.
    bool startSecondBroker();
    void stopSecondBroker() { m_secondBroker.reset(); }
    /// Whether relays and boxes started from now on are given both brokers (Hosts, the first
    /// broker first) instead of the first alone (Host and Port).
    void listBothBrokers(bool both) { m_bothBrokers = both; }
    /// A Hosts line for relays and boxes started from now on instead of the lab's; empty for
    /// the lab's again.
    void setBrokerHosts(const QByteArray& hosts) { m_hosts = hosts; }
    /// The broker settings of a user of the lab: "orbeck-relay", "watcher" or a box's SN.
    QByteArray brokerSection(const QByteArray& user) const;
    QByteArray password(const QByteArray& user) const { return m_passwords.value(user); }

    /// A relay in "cloud" on the port, with these lines added to its [Relay] section; null,
    /// with a failure recorded through QVERIFY, unless it listens and has reached the broker.
    std::unique_ptr<NetnsProcess> startRelay(quint16 port, const QByteArray& relayLines = {});
    /// The box of the SN in "home", with these lines added to its [Box] section.
    std::unique_ptr<NetnsProcess> startBox(const QByteArray& sn = kBoxSn,
                                           const QByteArray& boxLines = {});
    /// Writes a configuration file into the lab's folder.
    QString writeConfig(const QString& name, const QByteArray& content);

private:
    bool startCluster();

    NetnsGroup m_netns;
    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_passwords;
    QList<TestBroker::User> m_users;
    std::unique_ptr<TestBroker> m_broker;
    std::unique_ptr<TestBroker> m_secondBroker;
    std::unique_ptr<NatsCluster> m_cluster;
    bool m_bothBrokers = false;
    QByteArray m_hosts;
    QString m_error;
};

/// The lab for the rest of a test function, or the function fails.
#define ORBECK_REMOTE_ROAD_LAB(var)                                                                \
    ORBECK_SKIP_WITHOUT_NETNS();                                                                   \
    var = std::make_unique<RemoteRoadLab>();                                                       \
    QVERIFY2(var->error().isEmpty(), qPrintable(var->error()))
