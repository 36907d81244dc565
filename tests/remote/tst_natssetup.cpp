#include "magicpackets.h"
#include "rawhttpclient.h"
#include "shippedservice.h"
#include "testbroker.h"

#include <algorithm>
#include <array>
#include <grp.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// "Moving to a cluster" followed as written, with the files the packages install: the scripts'
// NATS users, the node example on three nodes (on three loopback addresses of one namespace, in
// place of three machines), and the relay and the box listing the three.
class TestNatsSetup : public QObject
{
    Q_OBJECT
private slots:
    void scriptsWriteOneLinePerUser();
    void readmeStepsGiveAWorkingCluster();
};

namespace {

constexpr char kSn[] = "BOX123";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

/// Runs the installed script with --nats, the password on standard input; its output, and
/// whether it succeeded.
std::pair<QByteArray, bool> runScript(const ShippedService& service, const QString& script,
                                      const QString& usersFile, const QByteArray& name,
                                      const QByteArray& password)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(service.installedFile("/" + script), {"--nats", usersFile, QString::fromUtf8(name)});
    run.write(password + "\n");
    run.closeWriteChannel();
    const bool done = run.waitForFinished(60'000);
    return {run.readAll(), done && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0};
}

/// The lines of the users file that name the user.
QList<QByteArray> linesOf(const QString& usersFile, const QByteArray& user)
{
    QList<QByteArray> found;
    for (const QByteArray& line : readFile(usersFile).split('\n')) {
        if (line.contains("{user: \"" + user + "\""))
            found.append(line);
    }
    return found;
}

/// A certificate authority, the MQTT port's certificate and the routes' (good for server and
/// client), all for the three addresses, where the example looks for them under etc.
QString makeCertificates(const QString& etc, const QList<QByteArray>& addresses)
{
    const QString certs = etc + "/nats/certs";
    QDir().mkpath(certs);
    QByteArray names = "subjectAltName=";
    for (const QByteArray& address : addresses)
        names += (address == addresses.first() ? "IP:" : ",IP:") + address;
    if (!writeFile(certs + "/node.ext", names + "\n") ||
        !writeFile(certs + "/route.ext", names + "\nextendedKeyUsage=serverAuth,clientAuth\n"))
        return "cannot write the certificates' extensions";
    const QString ec = "ec_paramgen_curve:prime256v1";
    QList<QStringList> steps{{"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                              certs + "/ca.key", "-out", certs + "/route-ca.crt", "-subj",
                              "/CN=Ambrel test authority", "-days", "2"}};
    for (const QString kind : {"node", "route"}) {
        steps.append({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout",
                      certs + "/" + kind + ".key", "-out", certs + "/" + kind + ".csr", "-subj",
                      "/CN=nats"});
        steps.append({"x509", "-req", "-in", certs + "/" + kind + ".csr", "-CA",
                      certs + "/route-ca.crt", "-CAkey", certs + "/ca.key", "-CAcreateserial",
                      "-out", certs + "/" + kind + ".crt", "-days", "2", "-extfile",
                      certs + "/" + kind + ".ext"});
    }
    for (const QStringList& step : steps) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start("openssl", step);
        if (!run.waitForFinished(30'000) || run.exitCode() != 0)
            return step.join(' ') + ": " + QString::fromLocal8Bit(run.readAll());
    }
    return {};
}

/// The node example with the lines the README says to change set for node (0, 1 or 2), and its
/// paths under the test's folder in place of /etc and /var/lib.
QByteArray nodeConfig(const QByteArray& example, int node, const QList<QByteArray>& addresses,
                      const QString& root)
{
    QByteArray config = example;
    const QByteArray self = addresses[node];
    config.replace("server_name: nats1", "server_name: nats" + QByteArray::number(node + 1));
    config.replace("listen: 127.0.0.1:4222", "listen: " + self + ":4222");
    config.replace("listen: 0.0.0.0:8883", "listen: " + self + ":8883");
    config.replace("listen: 10.0.0.1:6222", "listen: " + self + ":6222");
    for (int peer = 0; peer < 3; ++peer)
        config.replace("nats-route://10.0.0." + QByteArray::number(peer + 1) + ":6222",
                       "nats-route://" + addresses[peer] + ":6222");
    config.replace("/var/lib/nats", (root + "/store" + QString::number(node + 1)).toUtf8());
    config.replace("/etc/nats/", (root + "/etc/nats/").toUtf8());
    return config;
}

} // namespace

// Each user is one line, with the same rules as the ACL as subjects, a bcrypt hash, MQTT only;
// the file is for root and the group nats; a re-run replaces the line; no secret is printed.
void TestNatsSetup::scriptsWriteOneLinePerUser()
{
    ORBECK_SHIPPED_SERVICE(service);
    QTemporaryDir dir;
    const QString users = dir.filePath("ambrel-users.conf");
    const QByteArray first = TestBroker::newPassword();
    const QByteArray second = TestBroker::newPassword();
    const QByteArray relayPassword = TestBroker::newPassword();
    for (const QByteArray& password : {first, second}) {
        const auto [output, ok] = runScript(service, "add-box.sh", users, kSn, password);
        QVERIFY2(ok, output.constData());
        QVERIFY(!output.contains(password));
    }
    const auto [output, ok] =
        runScript(service, "add-relay.sh", users, "orbeck-relay", relayPassword);
    QVERIFY2(ok, output.constData());
    const auto [refused, wrong] = runScript(service, "add-box.sh", users, "BOX12;", first);
    QVERIFY(!wrong);

    const QList<QByteArray> box = linesOf(users, kSn);
    QCOMPARE(box.size(), 1);
    QVERIFY2(box[0].contains("password: \"$2b$") && !box[0].contains(first) &&
                 !box[0].contains(second) &&
                 box[0].contains("allowed_connection_types: [\"MQTT\"]"),
             box[0].constData());
    QVERIFY2(box[0].contains("publish: [\"ambrel.box.BOX123.wake\", \"ambrel.box.BOX123.ack\"") &&
                 box[0].contains("subscribe: [\"ambrel.box.BOX123.wake\", "
                                 "\"ambrel.box.BOX123.status\""),
             box[0].constData());
    const QList<QByteArray> relay = linesOf(users, "orbeck-relay");
    QCOMPARE(relay.size(), 1);
    // Its own answers' topics, and the one where boxes of an earlier version answer.
    QVERIFY2(relay[0].contains("publish: [\"ambrel.box.*.wake\"") &&
                 relay[0].contains("subscribe: [\"ambrel.box.*.ack.*\", \"ambrel.box.*.ack\""),
             relay[0].constData());
    const struct group* nats = ::getgrnam("nats");
    QVERIFY(nats);
    struct stat info = {};
    QCOMPARE(::stat(users.toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(info.st_uid, uid_t(0));
    QCOMPARE(info.st_gid, nats->gr_gid);
}

// The steps of "Moving to a cluster": users by the scripts, the example on three nodes with TLS,
// the relay and the box listing all three; an order goes through over TLS.
void TestNatsSetup::readmeStepsGiveAWorkingCluster()
{
    ORBECK_SHIPPED_SERVICE(service);
    QTemporaryDir root;
    const QString etc = root.filePath("etc");
    QDir().mkpath(etc + "/nats");
    const QString users = etc + "/nats/ambrel-users.conf";
    const QByteArray relayPassword = TestBroker::newPassword();
    const QByteArray boxPassword = TestBroker::newPassword();
    QVERIFY(runScript(service, "add-relay.sh", users, "orbeck-relay", relayPassword).second);
    QVERIFY(runScript(service, "add-box.sh", users, kSn, boxPassword).second);
    const QList<QByteArray> addresses{"127.0.0.11", "127.0.0.12", "127.0.0.13"};
    const QString certificates = makeCertificates(etc, addresses);
    QVERIFY2(certificates.isEmpty(), qPrintable(certificates));

    const QByteArray example = readFile(service.installedFile("/nats/ambrel-node.conf.example"));
    QVERIFY(!example.isEmpty());
    std::array<std::unique_ptr<NetnsProcess>, 3> nodes;
    for (int node = 0; node < 3; ++node) {
        const QString path = etc + QStringLiteral("/nats-server-%1.conf").arg(node + 1);
        QVERIFY(writeFile(path, nodeConfig(example, node, addresses, root.path())));
        nodes[node] = std::make_unique<NetnsProcess>(service.home(), "/usr/sbin/nats-server",
                                                     QStringList{"-c", path});
    }
    // The nodes have met once they chose a leader; MQTT logins work from then on. The leader says
    // "Self is new JetStream cluster metadata leader", the others name it.
    const auto leaderChosen = [&] {
        return std::any_of(nodes.begin(), nodes.end(), [](const auto& node) {
            return node->output().contains("JetStream cluster metadata leader") ||
                   node->output().contains("JetStream cluster new metadata leader");
        });
    };
    QDeadlineTimer leaderWait(90'000);
    while (!leaderChosen() && !leaderWait.hasExpired())
        QTest::qWait(100);
    if (!leaderChosen()) {
        for (const std::unique_ptr<NetnsProcess>& node : nodes)
            qWarning("%s", node->output().right(4000).constData());
        QFAIL("the nodes chose no leader");
    }

    QHash<QByteArray, QByteArray> keys{
        {"Host", QByteArray()},
        {"Hosts", "127.0.0.11:8883, 127.0.0.12:8883, 127.0.0.13:8883"},
        {"CaFile", (etc + "/nats/certs/route-ca.crt").toUtf8()}};
    keys.insert("Password", relayPassword);
    const std::unique_ptr<NetnsProcess> relay = service.startRelay("subscription confirmed", keys);
    QVERIFY2(relay, qPrintable(service.error()));
    keys.insert("Password", boxPassword);
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn, keys);
    QVERIFY2(box, qPrintable(service.error()));
    QVERIFY(box->output().contains("over TLS") && relay->output().contains("over TLS"));
    const std::unique_ptr<UdpReceiver> pc = UdpReceiver::openIn(service.pc(), 9);
    QVERIFY(pc);

    const QByteArray answer = bodyOf(
        httpExchangeIn(service.cloud(), ShippedService::kRelayAddress, ShippedService::kRelayPort,
                       wakeRequest("sn=" + QByteArray(kSn) + "&mac=52-54-00-AB-CD-EF")));
    QCOMPARE(answer, QByteArray("SUCCESS"));
    const std::optional<Datagram> packet = pc->receive(5000);
    QVERIFY(packet);
    QCOMPARE(packet->data, expectedMagicPacket("525400ABCDEF"));
    QCOMPARE(box->terminate(), 0);
    QCOMPARE(relay->terminate(), 0);
    const QByteArray boxLog = box->output();
    QVERIFY2(!boxLog.contains("refused") && !boxLog.contains("may not"), boxLog.constData());
}

QTEST_GUILESS_MAIN(TestNatsSetup)
#include "tst_natssetup.moc"
