/*
 * Runs a cluster of nats-server nodes inside a network namespace and finds out by real MQTT logins
 * whether they are ready. Users come first: the scripts and addUser fill one users file in a
 * temporary folder, which each node's configuration includes, so the user given to start must
 * already be in it. start launches the nodes and then waits for each in turn. A failure leaves its
 * reason in m_error, and from then on runScript and start refuse to go on. Users added later reach
 * running nodes through reload.
 */
#include "natscluster.h"

#include "netns.h"

#include <csignal>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// MQTT puts a two-byte length, high byte first, before a string: "MQTT" becomes 00 04 and its four
// letters. The text must not exceed 65535 bytes, as higher bits of the size are lost.
QByteArray mqttString(const QByteArray& text)
{
    return QByteArray(1, char(text.size() >> 8)) + char(text.size() & 0xff) + text;
}

/// An MQTT 3.1.1 CONNECT with a clean session, user and password.
QByteArray connectPacket(const QByteArray& clientId, const QByteArray& user,
                         const QByteArray& password)
{
    // Protocol level 4, the flags for user, password and clean session, then a keep-alive of 30 s
    // in two bytes. The server reads client id, user and password in this fixed order.
    const QByteArray body = mqttString("MQTT") + char(4) + char(0xc2) + char(0) + char(30) +
                            mqttString(clientId) + mqttString(user) + mqttString(password);
    QByteArray packet(1, char(0x10));
    qsizetype length = body.size();
    // The length goes out seven bits at a time, lowest first, the top bit telling that another
    // byte follows: 200 becomes 0xC8 0x01.
    do {
        const char digit = char(length % 128);
        length /= 128;
        packet += char(digit | (length > 0 ? 0x80 : 0));
    } while (length > 0);
    return packet + body;
}

} // namespace

NatsCluster::NatsCluster(const QString& netns, const std::array<QByteArray, kNodes>& addresses)
    : m_netns(netns)
    , m_addresses(addresses)
    , m_usersFile(m_dir.filePath("ambrel-users.conf"))
{
    // A missing program is only recorded here; the first runScript or start then fails with this
    // reason.
    if (QStandardPaths::findExecutable("nats-server", {"/usr/sbin", "/usr/bin"}).isEmpty())
        m_error = "nats-server is needed (Debian package nats-server)";
    else if (QStandardPaths::findExecutable("mkpasswd", {"/usr/bin"}).isEmpty())
        m_error = "mkpasswd is needed (Debian package whois)";
}

NatsCluster::~NatsCluster()
{
    // A slot is empty when its node was never started, for instance after start gave up early.
    for (std::unique_ptr<NetnsProcess>& node : m_nodes) {
        if (node)
            node->terminate();
    }
}

bool NatsCluster::runScript(const QString& script, const QByteArray& name,
                            const QByteArray& password)
{
    if (!m_error.isEmpty())
        return false;
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The cheapest cost mkpasswd gives: the tests log in far more often than they need it strong.
    environment.insert("AMBREL_BCRYPT_COST", "5");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(ORBECK_BROKER_SCRIPTS "/") + script,
              {"--nats", m_usersFile, QString::fromUtf8(name)});
    run.write(password + "\n");
    run.closeWriteChannel();
    // A script still running after 30 s counts as failed, and is killed when run goes out of
    // scope.
    const bool done = run.waitForFinished(30'000);
    if (done && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
        return true;
    m_error = script + ": " + QString::fromLocal8Bit(run.readAll());
    return false;
}

bool NatsCluster::addRelay(const QByteArray& user, const QByteArray& password)
{
    return runScript("add-relay.sh", user, password);
}

bool NatsCluster::addBox(const QByteArray& sn, const QByteArray& password)
{
    return runScript("add-box.sh", sn, password);
}

// Runs the script for box 0 only and copies its line for the others with the name replaced, so a
// large count costs one script run and all boxes share one password hash.
QList<QByteArray> NatsCluster::addBoxes(const QByteArray& prefix, int count,
                                        const QByteArray& password)
{
    // Pads the number so that name and prefix fill six characters: prefix "AB" and 7 give
    // "AB0007". A number with too many digits is not cut, so the name gets longer.
    const int digits = 6 - int(prefix.size());
    const auto snOf = [&](int i) {
        return prefix + QByteArray::number(i).rightJustified(digits, '0');
    };
    if (count < 1 || !addBox(snOf(0), password))
        return {};
    QFile file(m_usersFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = "cannot read the users file";
        return {};
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    const QByteArray first = snOf(0);
    // Searched with its quotes, so that a longer name containing this one does not match.
    const qsizetype at =
        std::find_if(lines.cbegin(), lines.cend(),
                     [&](const QByteArray& line) { return line.contains('"' + first + '"'); }) -
        lines.cbegin();
    if (at == lines.size()) {
        m_error = "the script wrote no line for " + QString::fromLatin1(first);
        return {};
    }
    QList<QByteArray> sns{first};
    QList<QByteArray> copies;
    for (int i = 1; i < count; ++i) {
        sns.append(snOf(i));
        // replace changes each occurrence, so anything else in the line that names the first box
        // follows the new name too.
        copies.append(QByteArray(lines[at]).replace(first, sns.last()));
    }
    // Inserting behind the original line keeps at valid and the copies in number order.
    for (qsizetype i = 0; i < copies.size(); ++i)
        lines.insert(at + 1 + i, copies[i]);
    if (!writeFile(m_usersFile, lines.join('\n'))) {
        m_error = "cannot write the users file";
        return {};
    }
    return sns;
}

bool NatsCluster::addUser(const QByteArray& user, const QByteArray& password,
                          const QByteArrayList& publish, const QByteArrayList& subscribe)
{
    // The scripts make the file; a user of the test's own goes in beside theirs.
    if (!QFile::exists(m_usersFile)) {
        m_error = "add a relay or a box before a user of the test's own";
        return false;
    }
    QProcess hash;
    // Cost 5, as runScript asks of the scripts; -s makes mkpasswd read the password from standard
    // input.
    hash.start(QStandardPaths::findExecutable("mkpasswd", {"/usr/bin"}),
               {"-m", "bcrypt", "-R", "5", "-s"});
    hash.write(password + "\n");
    hash.closeWriteChannel();
    if (!hash.waitForFinished(30'000) || hash.exitCode() != 0) {
        m_error = "mkpasswd failed";
        return false;
    }
    // Gives the inside of a bracketed list: two subjects become "a", "b", and none leaves the
    // brackets empty.
    const auto list = [](const QByteArrayList& subjects) {
        return subjects.isEmpty() ? QByteArray() : '"' + subjects.join("\", \"") + '"';
    };
    const QByteArray line = "    {user: \"" + user + "\", password: \"" +
                            hash.readAllStandardOutput().trimmed() +
                            "\", permissions: {publish: [" + list(publish) + "], subscribe: [" +
                            list(subscribe) + "]}}";
    QFile file(m_usersFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = "cannot read the users file";
        return false;
    }
    QByteArray content = file.readAll();
    file.close();
    // The user goes in before the last closing bracket indented by two spaces, as the final entry
    // of that list. When there is none, the file stays untouched.
    const qsizetype end = content.lastIndexOf("\n  ]");
    if (end < 0 || !writeFile(m_usersFile, content.insert(end, "\n" + line))) {
        m_error = "cannot write the users file";
        return false;
    }
    return true;
}

bool NatsCluster::startNode(int node)
{
    const QByteArray name = "node" + QByteArray::number(node + 1);
    const QByteArray address = m_addresses[node];
    QByteArray routes;
    // The node's own address is in the list as well; nats-server copes with a route to itself, so
    // the same list serves each node.
    for (const QByteArray& peer : m_addresses)
        routes += "        nats-route://" + peer + ":6222\n";
    // Server name and store folder depend only on the node's number, so a restarted node finds its
    // old data. The include is looked up beside the configuration file, so both must stay in
    // m_dir.
    const QByteArray config = "server_name: " + name + "\nlisten: " + address +
                              ":4222\n"
                              "jetstream {\n    store_dir: \"" +
                              m_dir.filePath(name).toUtf8() +
                              "\"\n    max_memory_store: 64M\n    max_file_store: 256M\n}\n"
                              "mqtt {\n    listen: " +
                              address + ':' + QByteArray::number(kMqttPort) +
                              "\n    stream_replicas: 3\n}\n"
                              "cluster {\n    name: ambrel-test\n    listen: " +
                              address + ":6222\n    routes: [\n" + routes +
                              "    ]\n}\ninclude \"ambrel-users.conf\"\n";
    const QString path = m_dir.filePath(name + ".conf");
    if (!writeFile(path, config)) {
        m_error = "cannot write the node's configuration";
        return false;
    }
    // Destroys the slot's earlier process object, if any; restart has terminated that process by
    // then.
    m_nodes[node] = std::make_unique<NetnsProcess>(
        m_netns, QStandardPaths::findExecutable("nats-server", {"/usr/sbin", "/usr/bin"}),
        QStringList{"-c", path});
    return true;
}

bool NatsCluster::start(const QByteArray& user, const QByteArray& password, int timeoutMs)
{
    // Kept for restart, which logs in as the same user to see whether the node is back.
    m_probeUser = user;
    m_probePassword = password;
    if (!m_error.isEmpty())
        return false;
    // All nodes are launched before the first wait: MQTT state lives in streams with three
    // replicas, which a node cannot set up alone.
    for (int node = 0; node < kNodes; ++node) {
        if (!startNode(node))
            return false;
    }
    // One deadline for all nodes: if the first takes 15 s of 20, the others have 5 s left between
    // them.
    const QDeadlineTimer deadline(timeoutMs);
    for (int node = 0; node < kNodes; ++node) {
        if (!waitUntilReady(node, int(deadline.remainingTime())))
            return false;
    }
    return true;
}

bool NatsCluster::waitUntilReady(int node, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A node that has exited will not come back by itself, so the wait ends early and reports
        // its output.
        if (!m_nodes[node]->running())
            break;
        // An attempt has its own time limit, so the last one can run past the deadline.
        if (mqttLogin(node, m_probeUser, m_probePassword, 2000))
            return true;
        QThread::msleep(200);
    }
    m_error = QStringLiteral("node %1 does not take MQTT clients: ").arg(node + 1) +
              QString::fromLocal8Bit(m_nodes[node]->output().right(3000));
    return false;
}

bool NatsCluster::mqttLogin(int node, const QByteArray& user, const QByteArray& password,
                            int timeoutMs) const
{
    const int fd = connectTcpIn(m_netns, m_addresses[node], kMqttPort, timeoutMs);
    if (fd < 0)
        return false;
    // Split into seconds and microseconds: 2500 ms becomes 2 and 500000. The connect before it had
    // the same limit, so a call can take longer than timeoutMs.
    const timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // The client id differs by node, because a broker drops an older connection when its id logs
    // in again.
    const QByteArray packet =
        connectPacket("test-probe-" + QByteArray::number(node), user, password);
    unsigned char connack[4] = {};
    // MSG_NOSIGNAL turns a connection closed by the node into an error; otherwise SIGPIPE could
    // end the test.
    const bool sent =
        ::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) == packet.size();
    // The reply is four bytes: type 0x20, length, session flag and return code, where 0 means
    // accepted. MSG_WAITALL joins a split reply; a time-out gives fewer bytes and counts as
    // refused.
    const bool accepted = sent && ::recv(fd, connack, sizeof connack, MSG_WAITALL) == 4 &&
                          connack[0] == 0x20 && connack[3] == 0;
    ::close(fd);
    return accepted;
}

void NatsCluster::kill(int node)
{
    if (m_nodes[node])
        m_nodes[node]->kill();
}

bool NatsCluster::restart(int node, int timeoutMs)
{
    if (m_nodes[node])
        m_nodes[node]->terminate();
    // Needs an earlier start, which set the user for the login.
    return startNode(node) && waitUntilReady(node, timeoutMs);
}

void NatsCluster::reload()
{
    for (std::unique_ptr<NetnsProcess>& node : m_nodes) {
        // nats-server rereads its configuration on SIGHUP, the included users file too. Nothing
        // waits for that here, so a new user's first login may come too early.
        if (node && node->running())
            node->signal(SIGHUP);
    }
}

QList<qint64> NatsCluster::pids() const
{
    QList<qint64> pids;
    for (const std::unique_ptr<NetnsProcess>& node : m_nodes) {
        // Stopped nodes are left out, so a position in the result is not a node number.
        if (node && node->running())
            pids.append(node->pid());
    }
    return pids;
}

QByteArray NatsCluster::hosts() const
{
    QByteArrayList entries;
    // Lists each node whether it runs or not, so clients can also be given one that is down.
    for (const QByteArray& address : m_addresses)
        entries.append(address + ':' + QByteArray::number(kMqttPort));
    return entries.join(", ");
}
