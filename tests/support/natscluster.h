#pragma once

#include "netnsprocess.h"

#include <array>
#include <memory>
#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

/// Three NATS nodes of the test's own, clustered, with JetStream and the MQTT listener (streams
/// kept on all three), inside one of the test's namespaces, each node on an address of its own
/// there. Users come from the shipped add-relay.sh and add-box.sh (--nats), so that the cluster
/// grants what a real one would. Stopped, with their stores, with the object.
///
/// Any MQTT client reaches it from a namespace linked to that one: hosts() lists the nodes as a
/// [Broker] Hosts line takes them, address(i) one node.
class NatsCluster final
{
public:
    static constexpr int kNodes = 3;
    static constexpr quint16 kMqttPort = 1883;

    /// addresses: one per node, already on an interface of netns.
    NatsCluster(const QString& netns, const std::array<QByteArray, kNodes>& addresses);
    ~NatsCluster();
    Q_DISABLE_COPY_MOVE(NatsCluster)

    /// Empty while everything went well; else what went wrong first.
    const QString& error() const { return m_error; }

    /// A relay's or a box's user as the shipped script makes it, with this password; false,
    /// with error() set, on failure. Users added after start() count from reload().
    bool addRelay(const QByteArray& user, const QByteArray& password);
    bool addBox(const QByteArray& sn, const QByteArray& password);
    /// count boxes named prefix and a number (six characters in all), all with this password:
    /// the script makes the first, whose line is copied for the others, which is quick for
    /// hundreds. Their SNs; empty, with error() set, on failure.
    QList<QByteArray> addBoxes(const QByteArray& prefix, int count, const QByteArray& password);
    /// A user of the test's own with these subjects, as a watcher that reads everything.
    bool addUser(const QByteArray& user, const QByteArray& password, const QByteArrayList& publish,
                 const QByteArrayList& subscribe);

    /// Starts the nodes and waits until each takes MQTT clients (its JetStream streams exist),
    /// logging in as this user; false, with error() set, if not within the time.
    bool start(const QByteArray& user, const QByteArray& password, int timeoutMs = 90'000);
    /// Ends the node at once, as a crash or a power cut would.
    void kill(int node);
    /// Starts the node again on its store and waits until it takes MQTT clients.
    bool restart(int node, int timeoutMs = 90'000);
    /// Has every running node read its users file again.
    void reload();
    bool running(int node) const { return m_nodes[node] && m_nodes[node]->running(); }
    NetnsProcess& process(int node) { return *m_nodes[node]; }
    /// The process ids of the running nodes, to measure them.
    QList<qint64> pids() const;

    QByteArray address(int node) const { return m_addresses[node]; }
    /// "a:1883, b:1883, c:1883", as [Broker] Hosts takes it.
    QByteArray hosts() const;

    /// Whether an MQTT 3.1.1 client with these credentials is let in by the node, within the time.
    bool mqttLogin(int node, const QByteArray& user, const QByteArray& password,
                   int timeoutMs) const;

private:
    bool runScript(const QString& script, const QByteArray& name, const QByteArray& password);
    bool startNode(int node);
    bool waitUntilReady(int node, int timeoutMs);

    QString m_netns;
    std::array<QByteArray, kNodes> m_addresses;
    QTemporaryDir m_dir;
    QString m_usersFile;
    std::array<std::unique_ptr<NetnsProcess>, kNodes> m_nodes;
    QByteArray m_probeUser;
    QByteArray m_probePassword;
    QString m_error;
};
