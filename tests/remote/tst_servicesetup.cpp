#include "clirunner.h"
#include "magicpackets.h"
#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "shippedservice.h"
#include "tempstore.h"

#include <grp.h>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <sys/stat.h>

// "Run your own power-on service" followed as written, with the scripts and example files the
// packages install: a first order goes through, a set-up that lacks a step says which in the
// logs, and boxes that share an identity say so.
class TestServiceSetup : public QObject
{
    Q_OBJECT
private slots:
    void readmeStepsGiveAWorkingService_data();
    void readmeStepsGiveAWorkingService();
    void aMissingStepIsNamedInTheLog_data();
    void aMissingStepIsNamedInTheLog();
    void relayThatMayNotReadStatesStillWakes();
    void boxesKeepTheirConnections();
    void brokerFilesOfAnEarlierVersionGainTheStatusLines();

private:
    /// Asks the relay about the PC from "cloud" until it reads ONLINE, for at most 15 s; the last
    /// body.
    static QByteArray pcStatus(const ShippedService& service);
    /// orbeck-cli wake for an entry with the box's SN, from "cloud", with the relay as service.
    static CliRun wake(const ShippedService& service, const QByteArray& sn);
};

static constexpr char kSn[] = "BOX123";
// On no allow-list of an example file.
static constexpr char kMac[] = "52-54-00-AB-CD-EF";

CliRun TestServiceSetup::wake(const ShippedService& service, const QByteArray& sn)
{
    const CliHome home(storeText({QString("书房,%1,%2").arg(kMac, QString::fromUtf8(sn))},
                                 QString("[Settings]\nServiceHost=%1:%2\n")
                                     .arg(ShippedService::kRelayAddress)
                                     .arg(ShippedService::kRelayPort)));
    return home.run({"wake", "书房"}, service.cloud());
}

QByteArray TestServiceSetup::pcStatus(const ShippedService& service)
{
    const std::optional<MacAddress> pcMac = NetnsPair::hardwareAddress(service.pc(), "rp0");
    if (!pcMac)
        return {};
    const QByteArray body = "sn=" + QByteArray(kSn) + "&mac=" + formatMacAddress(*pcMac).toLatin1();
    const QByteArray request = "POST /pc/status HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QByteArray answer;
    // The box may first have to sweep its LAN for a computer it has never seen.
    for (int i = 0; i < 15 && answer != "ONLINE"; ++i) {
        if (i > 0)
            QTest::qWait(1000);
        answer = bodyOf(httpExchangeIn(service.cloud(), ShippedService::kRelayAddress,
                                       ShippedService::kRelayPort, request));
    }
    return answer;
}

void TestServiceSetup::readmeStepsGiveAWorkingService_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("one machine, loopback broker") << false;
    QTest::newRow("TLS broker") << true;
}

void TestServiceSetup::readmeStepsGiveAWorkingService()
{
    QFETCH(bool, tls);
    ORBECK_SHIPPED_SERVICE(service);
    QVERIFY(service.addRelay().contains("orbeck-relay added"));
    QVERIFY(service.addBox(kSn).contains("box BOX123 added"));
    QVERIFY2(service.error().isEmpty(), qPrintable(service.error()));
    // All SNs and the password hashes: root and the broker's group alone may read them.
    const struct group* groupEntry = ::getgrnam("mosquitto");
    QVERIFY(groupEntry);
    for (const QString name : {"ambrel.passwd", "ambrel.acl"}) {
        struct stat info = {};
        QCOMPARE(::stat(service.brokerFile(name).toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
        QCOMPARE(info.st_uid, uid_t(0));
        QCOMPARE(info.st_gid, groupEntry->gr_gid);
    }

    const std::unique_ptr<NetnsProcess> broker = service.startBroker(tls);
    QVERIFY2(broker, qPrintable(service.error()));
    // With the metrics the example shows commented out, at the address it shows.
    QHash<QByteArray, QByteArray> relayKeys = service.brokerKeys(tls);
    relayKeys.insert("MetricsListen", "127.0.0.1:9101");
    const std::unique_ptr<NetnsProcess> relay =
        service.startRelay("subscription confirmed", relayKeys);
    QVERIFY2(relay, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn, service.brokerKeys(tls));
    QVERIFY2(box, qPrintable(service.error()));
    if (tls)
        QVERIFY(box->output().contains("over TLS") && relay->output().contains("over TLS"));
    const std::unique_ptr<UdpReceiver> pc = UdpReceiver::openIn(service.pc(), 9);
    QVERIFY(pc);

    const CliRun run = wake(service, kSn);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QString("书房：开机指令发送成功!\n"));
    QCOMPARE(run.exitCode, 0);
    const std::optional<Datagram> packet = pc->receive(5000);
    QVERIFY(packet);
    QCOMPARE(packet->data, expectedMagicPacket("525400ABCDEF"));
    QCOMPARE(packet->source, QByteArray("192.0.2.1"));
    QCOMPARE(pcStatus(service), QByteArray("ONLINE"));
    // The README's look at the metrics, on the relay's machine.
    QProcess curl;
    curl.start("ip",
               {"netns", "exec", service.home(), "curl", "-s", "http://127.0.0.1:9101/metrics"});
    QVERIFY(curl.waitForFinished(30'000));
    const QByteArray metrics = curl.readAllStandardOutput();
    QVERIFY2(metrics.contains("\norbeck_relay_orders_total{result=\"success\"} 1\n") &&
                 metrics.contains("\norbeck_relay_boxes_online 1\n") &&
                 metrics.contains("\norbeck_relay_broker_connected 1\n"),
             metrics.constData());

    QCOMPARE(box->terminate(), 0);
    QCOMPARE(relay->terminate(), 0);
    const QByteArray boxLog = box->output();
    QVERIFY2(boxLog.contains("BO****") && !boxLog.contains(kSn), boxLog.constData());
    QVERIFY2(!boxLog.contains("Magic packet"), boxLog.constData());
    QVERIFY2(!boxLog.contains("refused") && !boxLog.contains("may not"), boxLog.constData());
    for (const QByteArray& user : {QByteArray("orbeck-relay"), QByteArray(kSn)}) {
        QVERIFY(!boxLog.contains(service.password(user)));
        QVERIFY(!relay->output().contains(service.password(user)));
    }
}

void TestServiceSetup::aMissingStepIsNamedInTheLog_data()
{
    // Null: the user as add-relay.sh or add-box.sh makes it; else a user with these rules.
    QTest::addColumn<QByteArray>("relayRules");
    QTest::addColumn<QByteArray>("boxRules");
    QTest::addColumn<QByteArray>("allowedMacs");
    QTest::addColumn<QByteArrayList>("relayLog");
    QTest::addColumn<QByteArrayList>("boxLog");
    QTest::newRow("relay user without its access rules")
        << QByteArray("") << QByteArray() << QByteArray()
        << QByteArrayList{"the relay may not send orders to the boxes", "add-relay.sh"}
        << QByteArrayList{};
    QTest::newRow("box user without its access rules")
        << QByteArray() << QByteArray("") << QByteArray() << QByteArrayList{}
        << QByteArrayList{"box BO**** may not send acknowledgements", "add-box.sh",
                          "box BO**** may not send the check to its order topic",
                          "box BO**** may not tell that it is online"};
    QTest::newRow("box that may not read its orders")
        << QByteArray() << QByteArray("topic write ambrel/box/BOX123/#\n") << QByteArray()
        << QByteArrayList{}
        << QByteArrayList{"box BO**** may not read its orders, so none will arrive"};
    QTest::newRow("MAC off the box's allow-list")
        << QByteArray() << QByteArray() << QByteArray("66-77-88-99-AA-BB")
        << QByteArrayList{"box BO**** sent nothing for 52-54-00-AB-CD-EF: MAC not on the box's "
                          "allow-list"}
        << QByteArrayList{"not on the allow-list"};
}

void TestServiceSetup::aMissingStepIsNamedInTheLog()
{
    QFETCH(QByteArray, relayRules);
    QFETCH(QByteArray, boxRules);
    QFETCH(QByteArray, allowedMacs);
    QFETCH(QByteArrayList, relayLog);
    QFETCH(QByteArrayList, boxLog);
    ORBECK_SHIPPED_SERVICE(service);
    if (relayRules.isNull())
        service.addRelay();
    else
        QVERIFY(service.addUser("orbeck-relay", relayRules));
    if (boxRules.isNull())
        service.addBox(kSn);
    else
        QVERIFY(service.addUser(kSn, boxRules));
    QVERIFY2(service.error().isEmpty(), qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> broker = service.startBroker();
    QVERIFY2(broker, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> relay = service.startRelay("listening on");
    QVERIFY2(relay, qPrintable(service.error()));
    QHash<QByteArray, QByteArray> keys;
    if (!allowedMacs.isEmpty())
        keys.insert("AllowedMacs", allowedMacs);
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn, keys, "connected to broker");
    QVERIFY2(box, qPrintable(service.error()));
    const std::unique_ptr<UdpReceiver> pc = UdpReceiver::openIn(service.pc(), 9);
    QVERIFY(pc);

    const CliRun run = wake(service, kSn);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString("书房：开机指令发送失败!\n"));
    QVERIFY(!pc->receive(500));
    // The box's check waits 10 s for its answer.
    for (const QByteArray& text : relayLog)
        QVERIFY2(relay->waitForOutput(text, 20'000), relay->output().constData());
    for (const QByteArray& text : boxLog)
        QVERIFY2(box->waitForOutput(text, 20'000), box->output().constData());
    QVERIFY(!relay->output().contains(kSn) && !box->output().contains(kSn));
}

// A relay user made before the metrics read the boxes' states: its orders go through as before.
// (Mosquitto confirms a subscription its rules then deliver nothing to, so the relay cannot
// always tell; where the broker refuses it, the relay's log says so.)
void TestServiceSetup::relayThatMayNotReadStatesStillWakes()
{
    ORBECK_SHIPPED_SERVICE(service);
    QVERIFY(service.addUser("orbeck-relay", "topic write ambrel/box/+/wake\n"
                                            "topic read ambrel/box/+/ack\n"
                                            "topic write ambrel/box/+/status\n"
                                            "topic read ambrel/box/access-check/wake\n"));
    service.addBox(kSn);
    QVERIFY2(service.error().isEmpty(), qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> broker = service.startBroker();
    QVERIFY2(broker, qPrintable(service.error()));
    QHash<QByteArray, QByteArray> relayKeys = service.brokerKeys();
    relayKeys.insert("MetricsListen", "127.0.0.1:9101");
    const std::unique_ptr<NetnsProcess> relay =
        service.startRelay("subscription confirmed", relayKeys);
    QVERIFY2(relay, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn);
    QVERIFY2(box, qPrintable(service.error()));
    const CliRun run = wake(service, kSn);
    QCOMPARE(run.out, QString("书房：开机指令发送成功!\n"));
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!relay->output().contains("orders end in ERROR"), relay->output().constData());
}

// The broker takes a client's user as its client id: another box's user cannot push a box off by
// using its id, while a second box started with the same SN can, and both say so in their logs.
void TestServiceSetup::boxesKeepTheirConnections()
{
    ORBECK_SHIPPED_SERVICE(service);
    for (const QByteArray& sn : {QByteArray(kSn), QByteArray("OTHER1"), QByteArray("OTHER2")})
        service.addBox(sn);
    QVERIFY2(service.error().isEmpty(), qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> broker = service.startBroker();
    QVERIFY2(broker, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn);
    QVERIFY2(box, qPrintable(service.error()));

    // Other boxes' users with the box's client id, and with the one the broker gives it.
    std::vector<std::unique_ptr<MqttClient>> rogues;
    for (const auto& [user, id] : {std::pair<QByteArray, QByteArray>{"OTHER1", "orbeck-box-BOX123"},
                                   std::pair<QByteArray, QByteArray>{"OTHER2", "BOX123"}}) {
        BrokerConfig rogueConfig;
        rogueConfig.host = "127.0.0.1";
        rogueConfig.user = user;
        rogueConfig.password = service.password(user);
        rogues.push_back(std::make_unique<MqttClient>(rogueConfig, id));
    }
    QString error;
    QVERIFY(runInNetns(service.home(), [&] {
        for (const std::unique_ptr<MqttClient>& rogue : rogues)
            QVERIFY(rogue->start(error));
    }));
    for (const std::unique_ptr<MqttClient>& rogue : rogues)
        QTRY_VERIFY(rogue->connected());
    QTest::qWait(1000);
    QVERIFY2(!box->output().contains("lost broker"), box->output().constData());
    rogues.clear();

    const std::unique_ptr<NetnsProcess> twin = service.startBox(kSn);
    QVERIFY2(twin, qPrintable(service.error()));
    const QByteArray warning = "such as a second box with the same SN, may be taking its "
                               "connection over";
    QVERIFY2(box->waitForOutput(warning, 30'000), box->output().constData());
    QVERIFY2(twin->waitForOutput(warning, 30'000), twin->output().constData());
    QVERIFY(box->output().contains("box BO**** connected to the broker"));
}

// A broker set up before status questions existed: the README's step (the scripts run once more)
// adds the lines each block lacks, once, and questions then get their answer.
void TestServiceSetup::brokerFilesOfAnEarlierVersionGainTheStatusLines()
{
    ORBECK_SHIPPED_SERVICE(service);
    QVERIFY(service.addUser("orbeck-relay", "topic write ambrel/box/+/wake\n"
                                            "topic read ambrel/box/+/ack\n"
                                            "topic read ambrel/box/+/state\n"));
    QVERIFY(service.addUser(kSn, "topic readwrite ambrel/box/BOX123/wake\n"
                                 "topic write ambrel/box/BOX123/ack\n"
                                 "topic write ambrel/box/BOX123/state\n"));
    for (int run = 0; run < 2; ++run) {
        QVERIFY(service.addRelay().contains("orbeck-relay added"));
        QVERIFY(service.addBox(kSn).contains("box BOX123 added"));
    }
    QVERIFY2(service.error().isEmpty(), qPrintable(service.error()));
    QFile aclFile(service.brokerFile("ambrel.acl"));
    QVERIFY(aclFile.open(QIODevice::ReadOnly));
    const QByteArray acl = aclFile.readAll();
    for (const QByteArray& line : {QByteArray("user orbeck-relay\n"), QByteArray("user BOX123\n"),
                                   QByteArray("topic write ambrel/box/+/status\n"),
                                   QByteArray("topic read ambrel/box/BOX123/status\n"),
                                   QByteArray("topic read ambrel/box/+/state\n"),
                                   QByteArray("topic read ambrel/box/access-check/wake\n"),
                                   QByteArray("topic write ambrel/box/BOX123/ack/+\n"),
                                   QByteArray("topic read ambrel/box/BOX123/ack/access-check\n"),
                                   QByteArray("topic read ambrel/box/BOX123/state\n")})
        QVERIFY2(acl.count(line) == 1, acl.constData());
    QVERIFY2(acl.indexOf("topic write ambrel/box/+/status") < acl.indexOf("user BOX123"),
             acl.constData());

    const std::unique_ptr<NetnsProcess> broker = service.startBroker();
    QVERIFY2(broker, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> relay = service.startRelay();
    QVERIFY2(relay, qPrintable(service.error()));
    const std::unique_ptr<NetnsProcess> box = service.startBox(kSn);
    QVERIFY2(box, qPrintable(service.error()));
    QCOMPARE(pcStatus(service), QByteArray("ONLINE"));
}

QTEST_GUILESS_MAIN(TestServiceSetup)
#include "tst_servicesetup.moc"
