#include "clirunner.h"
#include "core/remote/topics.h"
#include "core/wake/macaddress.h"
#include "core/wake/poweron.h"
#include "core/wake/wakenetwork.h"
#include "magicpackets.h"
#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "rawhttpserver.h"
#include "remoteroadlab.h"
#include "tempstore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

Q_DECLARE_METATYPE(PowerOnResult)

// The whole remote road, in namespaces made here: a press of 开机 posts to a relay in "cloud",
// which passes the order through the broker to the box in "home", which wakes the PC in "pc".
class TestRemoteRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void commandLine_data();
    void commandLine();
    void powerOnThroughTheRelay_data();
    void powerOnThroughTheRelay();
    void cliWakesThroughTheRelay_data();
    void cliWakesThroughTheRelay();
    void boxMayUseOnlyItsOwnTopics();
    void stateIsRetainedWithOfflineAsLastWill();
    void bothEndsReconnectAfterTheBrokerRestarts();
    void boxStoppedOrUnknown_data();
    void boxStoppedOrUnknown();

private:
    /// One press for a stored computer, made from "home" as the window would from anywhere.
    PowerOnOutcome pressPowerOn(const QString& sn, const QString& mac, quint16 nRelayPort);

    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_secondRelay;
    std::unique_ptr<NetnsProcess> m_box;
};

static constexpr quint16 kRelayPort = 8080;
static constexpr quint16 kSecondRelayPort = 8081;

void TestRemoteRoad::initTestCase()
{
    ClearProxies();
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    const QByteArray allowList = "AllowedMacs = 00-11-22-33-44-55, 00:11:22:33:44:56\n";
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort)));
    QVERIFY((m_secondRelay = m_lab->startRelay(kSecondRelayPort)));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, allowList)));
}

void TestRemoteRoad::cleanupTestCase()
{
    // Each program stops cleanly on SIGTERM; the sanitizers' findings show up as a failure here.
    for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_secondRelay, &m_relay}) {
        if (*process && (*process)->running()) {
            const int nExit = (*process)->terminate();
            QVERIFY2(nExit == 0, (*process)->output().constData());
            QVERIFY((*process)->output().contains("stopped"));
        }
    }
    // Not even a start-up line names a password.
    for (const QByteArray& user : {QByteArray("orbeck-relay"), QByteArray(RemoteRoadLab::kBoxSn)}) {
        for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_secondRelay, &m_relay})
            QVERIFY(!*process || !(*process)->output().contains(m_lab->password(user)));
    }
    m_box.reset();
    m_secondRelay.reset();
    m_relay.reset();
    m_lab.reset();
}

// Both programs take --config, --help and --version, and stop at once on a file they can't use.
void TestRemoteRoad::commandLine_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    const QString relay = ORBECK_RELAY_PROGRAM;
    const QString box = ORBECK_BOX_PROGRAM;
    for (const QString& program : {relay, box}) {
        const QString name = QFileInfo(program).fileName();
        QTest::addRow("%s --version", qPrintable(name))
            << program << QStringList{"--version"} << QByteArray() << 0
            << QByteArray(ORBECK_VERSION);
        QTest::addRow("%s --help", qPrintable(name))
            << program << QStringList{"--help"} << QByteArray() << 0 << QByteArray("--config");
        QTest::addRow("%s without --config", qPrintable(name))
            << program << QStringList{} << QByteArray() << 2 << QByteArray("--config");
        QTest::addRow("%s, missing file", qPrintable(name))
            << program << QStringList{"--config", "/nonexistent/orbeck.conf"} << QByteArray() << 2
            << QByteArray("/nonexistent/orbeck.conf");
        QTest::addRow("%s, no broker host", qPrintable(name))
            << program << QStringList{"--config"} << QByteArray("[Box]\nSN=BOX123\n") << 2
            << QByteArray("Broker/Host");
    }
    QTest::newRow("box with an SN that would reach other topics")
        << box << QStringList{"--config"} << QByteArray("[Box]\nSN=BOX/+#\n[Broker]\nHost=b\n") << 2
        << QByteArray("Box/SN");
}

void TestRemoteRoad::commandLine()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, config);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    if (!config.isEmpty())
        arguments.append(m_lab->writeConfig("commandline.conf", config));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(10'000));
    const QByteArray printed = process.readAll();
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(printed.contains(output), printed.constData());
}

PowerOnOutcome TestRemoteRoad::pressPowerOn(const QString& sn, const QString& mac,
                                            quint16 nRelayPort)
{
    TempStore temp(
        StoreText({"PC-1," + mac + "," + sn}, QStringLiteral("[Settings]\nServiceHost=%1:%2\n")
                                                  .arg(RemoteRoadLab::kRelayHost)
                                                  .arg(nRelayPort)));
    PowerOnOutcome outcome;
    const bool bRan = RunInNetns(m_lab->home(), [&] {
        SystemPacketSender sender;
        CurlHttpPoster poster;
        outcome = PowerOnFlow(sender, poster).PowerOn(temp.store(), "PC-1");
    });
    if (!bRan)
        qWarning("could not enter the home namespace");
    return outcome;
}

void TestRemoteRoad::powerOnThroughTheRelay_data()
{
    QTest::addColumn<quint16>("relayPort");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<PowerOnResult>("result");
    QTest::addColumn<QByteArray>("packetFor");
    QTest::newRow("first relay") << kRelayPort << "00-11-22-33-44-55"
                                 << PowerOnResult::ServiceSuccess << QByteArray("001122334455");
    QTest::newRow("second relay, same broker")
        << kSecondRelayPort << "00-11-22-33-44-56" << PowerOnResult::ServiceSuccess
        << QByteArray("001122334456");
    QTest::newRow("not on the box's allow-list")
        << kRelayPort << "00-11-22-33-44-77" << PowerOnResult::ServiceError << QByteArray();
    QTest::newRow("MAC no packet can be made for")
        << kRelayPort << "00-11-22-33-44" << PowerOnResult::ServiceError << QByteArray();
}

void TestRemoteRoad::powerOnThroughTheRelay()
{
    QFETCH(quint16, relayPort);
    QFETCH(QString, mac);
    QFETCH(PowerOnResult, result);
    QFETCH(QByteArray, packetFor);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);

    QElapsedTimer clock;
    clock.start();
    const PowerOnOutcome outcome = pressPowerOn(RemoteRoadLab::kBoxSn, mac, relayPort);
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.plan.road, PowerOnRoad::Remote);
    // The box answers at once when it has sent the packet; a refusal is held back to the same
    // wait as silence, so that it tells nothing about which SNs exist.
    if (result == PowerOnResult::ServiceSuccess)
        QVERIFY2(clock.elapsed() < RemoteRoadLab::kAckTimeoutMs,
                 qPrintable(QString::number(clock.elapsed())));
    else if (ParseMacAddress(mac))
        QVERIFY2(clock.elapsed() >= RemoteRoadLab::kAckTimeoutMs - 100,
                 qPrintable(QString::number(clock.elapsed())));

    const std::optional<Datagram> packet = pc->receive(packetFor.isEmpty() ? 500 : 2000);
    if (packetFor.isEmpty()) {
        QVERIFY(!packet);
        return;
    }
    QVERIFY(packet);
    QCOMPARE(packet->data, ExpectedMagicPacket(packetFor));
    QCOMPARE(packet->source, QByteArray("192.0.2.1"));
}

void TestRemoteRoad::cliWakesThroughTheRelay_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("the box") << RemoteRoadLab::kBoxSn << 0 << "书房：开机指令发送成功!\n"
                             << "";
    QTest::newRow("a box that is not there") << RemoteRoadLab::kOtherSn << 1 << ""
                                             << "书房：开机指令发送失败!\n";
}

// `orbeck-cli wake NAME` for an entry whose SN is the box's, with "ServiceHost" at the relay.
void TestRemoteRoad::cliWakesThroughTheRelay()
{
    QFETCH(QString, sn);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    const CliHome home(StoreText(
        {"书房,00-11-22-33-44-55," + sn},
        QString("[Settings]\nServiceHost=%1:%2\n").arg(RemoteRoadLab::kRelayHost).arg(kRelayPort)));
    const CliRun run = home.run({"wake", "书房"}, m_lab->home());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    const std::optional<Datagram> packet = pc->receive(exitCode == 0 ? 2000 : 500);
    QCOMPARE(packet.has_value(), exitCode == 0);
    if (packet)
        QCOMPARE(packet->data, ExpectedMagicPacket("001122334455"));
}

void TestRemoteRoad::boxMayUseOnlyItsOwnTopics()
{
    // A watcher that may read everything sees what reaches the broker's subscribers.
    QList<QByteArray> seen;
    std::mutex mutex;
    BrokerConfig watcherConfig;
    watcherConfig.host = RemoteRoadLab::kRelayHost;
    watcherConfig.user = "watcher";
    watcherConfig.password = m_lab->password("watcher");
    MqttClient watcher(watcherConfig, "test-watcher");
    watcher.setConnectedHandler([&] { watcher.subscribe("ambrel/box/#", 1); });
    watcher.setMessageHandler([&](const QByteArray& topic, const QByteArray& payload) {
        std::lock_guard lock(mutex);
        seen.append(topic + " " + payload);
    });
    // The box's own identity, used by a box gone bad.
    BrokerConfig boxConfig = watcherConfig;
    boxConfig.user = RemoteRoadLab::kBoxSn;
    boxConfig.password = m_lab->password(RemoteRoadLab::kBoxSn);
    MqttClient rogue(boxConfig, "test-rogue-box");
    QList<QByteArray> rogueGot;
    rogue.setConnectedHandler([&] { rogue.subscribe(WakeTopic(RemoteRoadLab::kOtherSn), 1); });
    rogue.setMessageHandler([&](const QByteArray& topic, const QByteArray&) {
        std::lock_guard lock(mutex);
        rogueGot.append(topic);
    });
    QString error;
    QVERIFY(RunInNetns(m_lab->cloud(), [&] {
        QVERIFY(watcher.start(error));
        QVERIFY(rogue.start(error));
    }));
    QTRY_VERIFY(watcher.connected() && rogue.connected());
    QTest::qWait(300); // both subscriptions in place

    const QString other = RemoteRoadLab::kOtherSn;
    for (const QByteArray& topic :
         {AckTopic(other), StateTopic(other), WakeTopic(other), AckTopic(RemoteRoadLab::kBoxSn)})
        QVERIFY(rogue.publish({topic, "forged", 1, false}));
    // An order for the other box goes through the relay; the rogue must not read it.
    const QByteArray answer = HttpExchangeIn(
        m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
        WakeRequest("sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=00-11-22-33-44-55"));
    QCOMPARE(StatusOf(answer), 200);
    QCOMPARE(BodyOf(answer), QByteArray("ERROR"));

    // Its own ack topic is the one place it may write: that one arrives, and nothing else.
    QTRY_VERIFY(seen.contains("ambrel/box/BOX123/ack forged"));
    QTest::qWait(300);
    std::lock_guard lock(mutex);
    for (const QByteArray& message : seen)
        QVERIFY2(!message.contains("forged") || message.startsWith("ambrel/box/BOX123/ack"),
                 message.constData());
    // The relay's order for the other box did reach the broker.
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](const QByteArray& message) {
        return message.startsWith("ambrel/box/OTHER1/wake {");
    }));
    QVERIFY(rogueGot.isEmpty());
}

// Whoever looks learns whether a box is there: online while it is connected, offline after a
// clean stop and, as its last will, after it vanished without a word.
void TestRemoteRoad::stateIsRetainedWithOfflineAsLastWill()
{
    const QByteArray stateTopic = StateTopic(RemoteRoadLab::kOtherSn);
    std::mutex mutex;
    QList<QByteArray> states;
    BrokerConfig watcherConfig;
    watcherConfig.host = RemoteRoadLab::kRelayHost;
    watcherConfig.user = "watcher";
    watcherConfig.password = m_lab->password("watcher");
    MqttClient watcher(watcherConfig, "test-state-watcher");
    watcher.setConnectedHandler([&] { watcher.subscribe(stateTopic, 1); });
    watcher.setMessageHandler([&](const QByteArray& topic, const QByteArray& payload) {
        std::lock_guard lock(mutex);
        if (topic == stateTopic)
            states.append(payload);
    });
    QString error;
    QVERIFY(RunInNetns(m_lab->cloud(), [&] { QVERIFY(watcher.start(error)); }));
    const auto lastState = [&] {
        std::lock_guard lock(mutex);
        return states.isEmpty() ? QByteArray() : states.last();
    };

    std::unique_ptr<NetnsProcess> box = m_lab->startBox(RemoteRoadLab::kOtherSn);
    QVERIFY(box);
    QTRY_COMPARE(lastState(), QByteArray("online"));
    box->kill();
    QTRY_COMPARE(lastState(), QByteArray("offline"));

    box = m_lab->startBox(RemoteRoadLab::kOtherSn);
    QVERIFY(box);
    QTRY_COMPARE(lastState(), QByteArray("online"));
    QCOMPARE(box->terminate(), 0);
    QTRY_COMPARE(lastState(), QByteArray("offline"));
}

// The broker goes away and comes back: the relays and the box connect again by themselves, and
// orders go through as before.
void TestRemoteRoad::bothEndsReconnectAfterTheBrokerRestarts()
{
    const auto confirmations = [](NetnsProcess& process) {
        return process.output().count("subscription confirmed");
    };
    const qsizetype nRelayBefore = confirmations(*m_relay);
    const qsizetype nSecondRelayBefore = confirmations(*m_secondRelay);
    const qsizetype nBoxBefore = confirmations(*m_box);
    QVERIFY2(m_lab->restartBroker(), qPrintable(m_lab->error()));
    QVERIFY(m_relay->waitForOutput("lost broker", 10'000));
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_relay) > nRelayBefore, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_box) > nBoxBefore, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_secondRelay) > nSecondRelayBefore, 20'000);

    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    QCOMPARE(pressPowerOn(RemoteRoadLab::kBoxSn, "00-11-22-33-44-55", kRelayPort).result,
             PowerOnResult::ServiceSuccess);
    QVERIFY(pc->receive(2000));
}

void TestRemoteRoad::boxStoppedOrUnknown_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("stopBox");
    QTest::newRow("unknown box") << "NOSUCH" << false;
    QTest::newRow("box stopped") << RemoteRoadLab::kBoxSn << true;
}

void TestRemoteRoad::boxStoppedOrUnknown()
{
    QFETCH(QString, sn);
    QFETCH(bool, stopBox);
    if (stopBox) {
        QCOMPARE(m_box->terminate(), 0);
        QVERIFY(m_box->output().contains("stopped"));
    }
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    QElapsedTimer clock;
    clock.start();
    const PowerOnOutcome outcome = pressPowerOn(sn, "00-11-22-33-44-55", kRelayPort);
    const qint64 nElapsed = clock.elapsed();
    // The same answer for both, after the same wait: no way to tell an SN that exists.
    QCOMPARE(outcome.result, PowerOnResult::ServiceError);
    QVERIFY2(nElapsed >= RemoteRoadLab::kAckTimeoutMs - 100, qPrintable(QString::number(nElapsed)));
    QVERIFY2(nElapsed < RemoteRoadLab::kAckTimeoutMs + 1500, qPrintable(QString::number(nElapsed)));
    QVERIFY(!pc->receive(300));
}

QTEST_GUILESS_MAIN(TestRemoteRoad)
#include "tst_remoteroad.moc"
