#include "clirunner.h"
#include "core/list/macaddress.h"
#include "core/wake/poweron.h"
#include "core/wake/wakenetwork.h"
#include "magicpackets.h"
#include "mqtt/mqttclient.h"
#include "rawhttpclient.h"
#include "rawhttpserver.h"
#include "remoteroadlab.h"
#include "service/topics.h"
#include "tempstore.h"

#include <algorithm>
#include <csignal>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <thread>
#include <vector>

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
    void linesCarryTheirLevel_data();
    void linesCarryTheirLevel();
    void boxMayUseOnlyItsOwnTopics();
    void stateIsRetainedWithOfflineAsLastWill();
    void bothEndsReconnectAfterTheBrokerRestarts();
    void boxFollowsItsAddresses();
    void lateOrdersAreNeverCarriedOut_data();
    void lateOrdersAreNeverCarriedOut();
    void boxClockFarAheadRefuses();
    void stoppingRelayAnswersParkedOrders_data();
    void stoppingRelayAnswersParkedOrders();
    void noOrderIsSentAgainAfterAReconnect();
    void relayIsBackSoonAfterABrokerOutage();
    void unreachableBrokerIsLoggedOnce();
    void boxStoppedOrUnknown_data();
    void boxStoppedOrUnknown();

private:
    /// One press for a stored computer, made from "home" as the window would from anywhere.
    PowerOnOutcome pressPowerOn(const QString& sn, const QString& mac, quint16 relayPort);
    /// The other box, its clock shifted by so much against the relay's.
    std::unique_ptr<NetnsProcess> startOtherBox(int clockShiftMs);

    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_secondRelay;
    std::unique_ptr<NetnsProcess> m_busyRelay;
    std::unique_ptr<NetnsProcess> m_box;
};

static constexpr quint16 kRelayPort = 8080;
static constexpr quint16 kSecondRelayPort = 8081;
/// A relay of its own for each test that stops it.
static constexpr quint16 kStoppedRelayPort = 8082;
/// For tests that send many orders from one address in a short time.
static constexpr quint16 kBusyRelayPort = 8083;
static constexpr char kOtherMac[] = "00-11-22-33-44-99";

namespace {

/// Answers to orders sent at once, each on a connection of its own, from "home".
QList<QByteArray> sendOrdersAtOnce(RemoteRoadLab& lab, quint16 relayPort, int count)
{
    QList<QByteArray> answers(count);
    std::vector<std::thread> senders;
    for (int i = 0; i < count; ++i)
        senders.emplace_back([&, i] {
            answers[i] = httpExchangeIn(
                lab.home(), RemoteRoadLab::kRelayHost, relayPort,
                wakeRequest("sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=" + kOtherMac));
        });
    for (std::thread& sender : senders)
        sender.join();
    return answers;
}

/// The "<N>" in front of the first line that holds text; empty when no line does.
QByteArray levelOfLine(const QByteArray& output, const QByteArray& text)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.contains(text))
            return line.left(3);
    }
    return {};
}

/// The sources of the magic packets that reach the PC within the time, sorted.
QList<QByteArray> sourcesWithin(UdpReceiver& pc, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QList<QByteArray> sources;
    while (clock.elapsed() < ms) {
        if (const std::optional<Datagram> packet = pc.receive(int(ms - clock.elapsed())))
            sources.append(packet->source);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

} // namespace

void TestRemoteRoad::initTestCase()
{
    clearProxies();
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    const QByteArray allowList = "AllowedMacs = 00-11-22-33-44-55, 00:11:22:33:44:56\n";
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort)));
    QVERIFY((m_secondRelay = m_lab->startRelay(kSecondRelayPort)));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, allowList)));
    QVERIFY((m_busyRelay =
                 m_lab->startRelay(kBusyRelayPort, "RateLimitPerMinute = 10000\n"
                                                   "FailedOrdersPerMinute = 10000\n"
                                                   "FailedOrdersPerMinutePerNetwork = 10000\n"
                                                   "FailedOrdersPerMinuteOverall = 10000\n")));
}

std::unique_ptr<NetnsProcess> TestRemoteRoad::startOtherBox(int clockShiftMs)
{
    qputenv("ORBECK_BOX_CLOCK_SHIFT_MS", QByteArray::number(clockShiftMs));
    std::unique_ptr<NetnsProcess> box = m_lab->startBox(RemoteRoadLab::kOtherSn);
    qunsetenv("ORBECK_BOX_CLOCK_SHIFT_MS");
    return box;
}

void TestRemoteRoad::cleanupTestCase()
{
    // Each program stops cleanly on SIGTERM; the sanitizers' findings show up as a failure here.
    for (std::unique_ptr<NetnsProcess>* process :
         {&m_box, &m_busyRelay, &m_secondRelay, &m_relay}) {
        if (*process && (*process)->running()) {
            const int exit = (*process)->terminate();
            QVERIFY2(exit == 0, (*process)->output().constData());
            QVERIFY((*process)->output().contains("stopped"));
        }
    }
    // Not even a start-up line names a password.
    for (const QByteArray& user : {QByteArray("orbeck-relay"), QByteArray(RemoteRoadLab::kBoxSn)}) {
        for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_secondRelay, &m_relay})
            QVERIFY(!*process || !(*process)->output().contains(m_lab->password(user)));
    }
    m_box.reset();
    m_busyRelay.reset();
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
                                            quint16 relayPort)
{
    TempStore temp(
        storeText({"PC-1," + mac + "," + sn}, QStringLiteral("[Settings]\nServiceHost=%1:%2\n")
                                                  .arg(RemoteRoadLab::kRelayHost)
                                                  .arg(relayPort)));
    PowerOnOutcome outcome;
    const bool ran = runInNetns(m_lab->home(), [&] {
        SystemPacketSender sender;
        CurlHttpPoster poster;
        outcome = PowerOnFlow(sender, poster).powerOn(temp.store(), "PC-1");
    });
    if (!ran)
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
    else if (parseMacAddress(mac))
        QVERIFY2(clock.elapsed() >= RemoteRoadLab::kAckTimeoutMs - 100,
                 qPrintable(QString::number(clock.elapsed())));

    const std::optional<Datagram> packet = pc->receive(packetFor.isEmpty() ? 500 : 2000);
    if (packetFor.isEmpty()) {
        QVERIFY(!packet);
        return;
    }
    QVERIFY(packet);
    QCOMPARE(packet->data, expectedMagicPacket(packetFor));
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
    const CliHome home(storeText(
        {"书房,00-11-22-33-44-55," + sn},
        QString("[Settings]\nServiceHost=%1:%2\n").arg(RemoteRoadLab::kRelayHost).arg(kRelayPort)));
    const CliRun run = home.run({"wake", "书房"}, m_lab->home());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err);
    const std::optional<Datagram> packet = pc->receive(exitCode == 0 ? 2000 : 500);
    QCOMPARE(packet.has_value(), exitCode == 0);
    if (packet)
        QCOMPARE(packet->data, expectedMagicPacket("001122334455"));
}

void TestRemoteRoad::boxMayUseOnlyItsOwnTopics()
{
    // A watcher that may read everything sees what reaches the broker's subscribers.
    QList<QByteArray> seen;
    std::mutex mutex;
    BrokerConfig watcherConfig;
    watcherConfig.host = m_lab->brokerHost();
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
    rogue.setConnectedHandler([&] { rogue.subscribe(wakeTopic(RemoteRoadLab::kOtherSn), 1); });
    rogue.setMessageHandler([&](const QByteArray& topic, const QByteArray&) {
        std::lock_guard lock(mutex);
        rogueGot.append(topic);
    });
    QString error;
    QVERIFY(runInNetns(m_lab->cloud(), [&] {
        QVERIFY(watcher.start(error));
        QVERIFY(rogue.start(error));
    }));
    QTRY_VERIFY(watcher.connected() && rogue.connected());
    QTest::qWait(300); // both subscriptions in place

    const QString other = RemoteRoadLab::kOtherSn;
    for (const QByteArray& topic :
         {ackTopic(other), stateTopic(other), wakeTopic(other), ackTopic(RemoteRoadLab::kBoxSn)})
        QVERIFY(rogue.publish({topic, "forged", 1, false}));
    // An order for the other box goes through the relay; the rogue must not read it.
    const QByteArray answer = httpExchangeIn(
        m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
        wakeRequest("sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=00-11-22-33-44-55"));
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(bodyOf(answer), QByteArray("ERROR"));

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
    const QByteArray stateTopicName = stateTopic(RemoteRoadLab::kOtherSn);
    std::mutex mutex;
    QList<QByteArray> states;
    BrokerConfig watcherConfig;
    watcherConfig.host = m_lab->brokerHost();
    watcherConfig.user = "watcher";
    watcherConfig.password = m_lab->password("watcher");
    MqttClient watcher(watcherConfig, "test-state-watcher");
    watcher.setConnectedHandler([&] { watcher.subscribe(stateTopicName, 1); });
    watcher.setMessageHandler([&](const QByteArray& topic, const QByteArray& payload) {
        std::lock_guard lock(mutex);
        if (topic == stateTopicName)
            states.append(payload);
    });
    QString error;
    QVERIFY(runInNetns(m_lab->cloud(), [&] { QVERIFY(watcher.start(error)); }));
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
    const qsizetype relayBefore = confirmations(*m_relay);
    const qsizetype secondRelayBefore = confirmations(*m_secondRelay);
    const qsizetype boxBefore = confirmations(*m_box);
    const qsizetype busyRelayBefore = confirmations(*m_busyRelay);
    QVERIFY2(m_lab->restartBroker(), qPrintable(m_lab->error()));
    QVERIFY(m_relay->waitForOutput("lost broker", 10'000));
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_relay) > relayBefore, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_box) > boxBefore, 20'000);
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_secondRelay) > secondRelayBefore, 20'000);
    // Every relay of the fixture is back before the next test uses it.
    QTRY_VERIFY_WITH_TIMEOUT(confirmations(*m_busyRelay) > busyRelayBefore, 20'000);

    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    QCOMPARE(pressPowerOn(RemoteRoadLab::kBoxSn, "00-11-22-33-44-55", kRelayPort).result,
             PowerOnResult::ServiceSuccess);
    QVERIFY(pc->receive(2000));
}

// The box keeps no stale list of its own addresses: one given to its LAN interface while it runs
// is a source for the next order, and one taken away is not.
void TestRemoteRoad::boxFollowsItsAddresses()
{
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    const QStringList addressOfHome{"-n", m_lab->home(), "addr"};
    const QStringList added{"192.0.2.3/24", "dev", "rh1"};
    QString failure;
    QVERIFY2(runIp(addressOfHome + QStringList{"add"} + added, &failure), qPrintable(failure));
    auto removeAgain = qScopeGuard([&] { runIp(addressOfHome + QStringList{"del"} + added); });
    QCOMPARE(pressPowerOn(RemoteRoadLab::kBoxSn, "00-11-22-33-44-55", kBusyRelayPort).result,
             PowerOnResult::ServiceSuccess);
    QCOMPARE(sourcesWithin(*pc, 1500), (QList<QByteArray>{"192.0.2.1", "192.0.2.3"}));

    removeAgain.dismiss();
    QVERIFY2(runIp(addressOfHome + QStringList{"del"} + added, &failure), qPrintable(failure));
    QCOMPARE(pressPowerOn(RemoteRoadLab::kBoxSn, "00-11-22-33-44-55", kBusyRelayPort).result,
             PowerOnResult::ServiceSuccess);
    QCOMPARE(sourcesWithin(*pc, 1500), QList<QByteArray>{"192.0.2.1"});
}

void TestRemoteRoad::lateOrdersAreNeverCarriedOut_data()
{
    QTest::addColumn<QString>("frozen");
    QTest::addColumn<int>("clockShiftMs");
    QTest::addColumn<bool>("timelyOrderFirst");
    // Without a timely order first, the box has only its own clock to go by.
    QTest::newRow("box frozen, first orders since its start") << "box" << 0 << false;
    QTest::newRow("broker frozen, first orders since the box's start") << "broker" << 0 << false;
    QTest::newRow("box frozen, its clock 5 s behind") << "box" << -5000 << true;
    QTest::newRow("broker frozen, box clock 5 s behind") << "broker" << -5000 << true;
    QTest::newRow("broker frozen, box clock 200 ms ahead") << "broker" << 200 << true;
}

// Orders answered ERROR because the box or the broker stalled reach the box once it runs again;
// it must not wake anything then, whatever its clock says.
void TestRemoteRoad::lateOrdersAreNeverCarriedOut()
{
    QFETCH(QString, frozen);
    QFETCH(int, clockShiftMs);
    QFETCH(bool, timelyOrderFirst);
    const std::unique_ptr<NetnsProcess> box = startOtherBox(clockShiftMs);
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    if (timelyOrderFirst) {
        const QList<QByteArray> answers = sendOrdersAtOnce(*m_lab, kBusyRelayPort, 1);
        QCOMPARE(bodyOf(answers[0]), QByteArray("SUCCESS"));
        QVERIFY(pc->receive(2000));
        pc->countWithin(300); // any second packet of the same wake
    }

    NetnsProcess& stalled = frozen == "box" ? *box : m_lab->broker().process();
    constexpr int kOrders = 5;
    stalled.signal(SIGSTOP);
    const QList<QByteArray> answers = sendOrdersAtOnce(*m_lab, kBusyRelayPort, kOrders);
    stalled.signal(SIGCONT);
    for (const QByteArray& answer : answers)
        QCOMPARE(bodyOf(answer), QByteArray("ERROR"));
    // The orders do reach the box, and it passes each over.
    QTRY_VERIFY2_WITH_TIMEOUT(box->output().count("ms late, nothing sent") == kOrders,
                              box->output().constData(), 10'000);
    QCOMPARE(pc->countWithin(2000), 0);

    // Nothing is left stuck: the next order goes through.
    const QList<QByteArray> after = sendOrdersAtOnce(*m_lab, kBusyRelayPort, 1);
    QCOMPARE(bodyOf(after[0]), QByteArray("SUCCESS"));
    QVERIFY(pc->receive(2000));
    QCOMPARE(box->terminate(), 0);
}

// A box whose clock runs far ahead of the relay's takes every order for a late one: it wakes
// nothing and says why.
void TestRemoteRoad::boxClockFarAheadRefuses()
{
    const std::unique_ptr<NetnsProcess> box = startOtherBox(5000);
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    const QList<QByteArray> answers = sendOrdersAtOnce(*m_lab, kBusyRelayPort, 1);
    QCOMPARE(bodyOf(answers[0]), QByteArray("ERROR"));
    QVERIFY2(box->output().contains("ahead of the relay's: check NTP"), box->output().constData());
    QCOMPARE(pc->countWithin(1000), 0);
    QCOMPARE(box->terminate(), 0);
}

void TestRemoteRoad::stoppingRelayAnswersParkedOrders_data()
{
    QTest::addColumn<bool>("boxAnswers");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("the box answers after the stop") << true << QByteArray("SUCCESS");
    QTest::newRow("the box never answers") << false << QByteArray("ERROR");
}

// SIGTERM while an order waits for its box: the relay takes no new connection, but the waiting
// order still gets the box's true answer, or ERROR at its time-out, before the relay exits.
void TestRemoteRoad::stoppingRelayAnswersParkedOrders()
{
    QFETCH(bool, boxAnswers);
    QFETCH(QByteArray, answer);
    const std::unique_ptr<NetnsProcess> box = startOtherBox(0);
    QVERIFY(box);
    std::unique_ptr<NetnsProcess> relay = m_lab->startRelay(kStoppedRelayPort);
    QVERIFY(relay);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);

    box->signal(SIGSTOP);
    QList<QByteArray> answers;
    std::thread client([&] { answers = sendOrdersAtOnce(*m_lab, kStoppedRelayPort, 1); });
    // The order is parked once the relay has passed it to the broker; a watcher would see it
    // there, but a short wait is as good and much simpler.
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    relay->signal(SIGTERM);
    QVERIFY(relay->waitForOutput("stopping on SIGTERM", 10'000));
    if (boxAnswers)
        box->signal(SIGCONT);
    client.join();
    QCOMPARE(bodyOf(answers[0]), answer);
    QCOMPARE(relay->terminate(), 0);
    QVERIFY(relay->output().contains("stopped"));
    // It waited no longer than the order's own time-out, with time for its last answers.
    QVERIFY2(clock.elapsed() < RemoteRoadLab::kAckTimeoutMs + 3000,
             qPrintable(QString::number(clock.elapsed())));
    // An order the box never answered in time stays undone when it wakes up.
    box->signal(SIGCONT);
    QCOMPARE(pc->countWithin(2000) > 0, boxAnswers);
    QCOMPARE(box->terminate(), 0);
}

// Orders stuck in a stalled broker that then dies: once everything has connected again, nobody
// sends them again. The fresh broker logs every message it receives, to show that none of them
// reaches it, whoever connects first.
void TestRemoteRoad::noOrderIsSentAgainAfterAReconnect()
{
    const std::unique_ptr<NetnsProcess> box = startOtherBox(0);
    QVERIFY(box);
    const std::unique_ptr<UdpReceiver> pc =
        UdpReceiver::openIn(m_lab->pc(), RemoteRoadLab::kWakePort);
    QVERIFY(pc);
    const auto count = [](NetnsProcess& process, const char* text) {
        return process.output().count(text);
    };
    const qsizetype relayConfirmed = count(*m_busyRelay, "subscription confirmed");
    const qsizetype boxConfirmed = count(*box, "subscription confirmed");

    m_lab->broker().process().signal(SIGSTOP);
    for (const QByteArray& answer : sendOrdersAtOnce(*m_lab, kBusyRelayPort, 5))
        QCOMPARE(bodyOf(answer), QByteArray("ERROR"));
    m_lab->broker().process().kill();
    QVERIFY2(m_lab->restartBroker("log_type debug\n"), qPrintable(m_lab->error()));
    // Only what a relay publishes there: the box sends a check of its own to the same topic.
    const QByteArray quotedWakeTopic = "'" + wakeTopic(RemoteRoadLab::kOtherSn) + "'";
    const auto ordersAtTheBroker = [&] {
        qsizetype orders = 0;
        for (const QByteArray& line : m_lab->broker().output().split('\n'))
            orders += line.contains("Received PUBLISH from orbeck-relay-") &&
                      line.contains(quotedWakeTopic);
        return orders;
    };
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_busyRelay, "subscription confirmed") > relayConfirmed,
                             30'000);
    QTRY_VERIFY_WITH_TIMEOUT(count(*box, "subscription confirmed") > boxConfirmed, 60'000);
    QCOMPARE(pc->countWithin(3000), 0);
    QCOMPARE(ordersAtTheBroker(), 0);
    QVERIFY2(!box->output().contains("order "), box->output().constData());

    // The broker's log does show an order sent now.
    QCOMPARE(bodyOf(sendOrdersAtOnce(*m_lab, kBusyRelayPort, 1)[0]), QByteArray("SUCCESS"));
    QVERIFY(ordersAtTheBroker() > 0);
    QCOMPARE(box->terminate(), 0);
    // A quiet broker again, for the tests that follow.
    const qsizetype relayBack = count(*m_busyRelay, "subscription confirmed");
    QVERIFY2(m_lab->restartBroker(), qPrintable(m_lab->error()));
    QTRY_VERIFY_WITH_TIMEOUT(count(*m_busyRelay, "subscription confirmed") > relayBack, 30'000);
}

// The broker is away for longer than the relay's longest wait between attempts; once it is back,
// the relay takes orders again within 5 s.
void TestRemoteRoad::relayIsBackSoonAfterABrokerOutage()
{
    const auto count = [this](const char* text) {
        return m_busyRelay->output().count(text);
    };
    const qsizetype confirmed = count("subscription confirmed");
    const qsizetype lost = count("lost broker");
    m_lab->stopBroker();
    QTRY_VERIFY_WITH_TIMEOUT(count("lost broker") > lost, 10'000);
    // Long enough for a back-off that keeps doubling to 30 s to have reached a 16 s wait.
    QTest::qWait(20'000);
    QVERIFY2(m_lab->startBroker(), qPrintable(m_lab->error()));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(count("subscription confirmed") > confirmed, 30'000);
    const qint64 backAfterMs = clock.elapsed();
    qInfo("the relay was back %lld ms after the broker", backAfterMs);
    QVERIFY2(backAfterMs < 5000, qPrintable(QString::number(backAfterMs)));
}

// The relay tries every 2 s while the broker is away; the log says so once, not every time.
void TestRemoteRoad::unreachableBrokerIsLoggedOnce()
{
    const QByteArray config = "[Relay]\nListen = 0.0.0.0:" + QByteArray::number(kStoppedRelayPort) +
                              "\n[Broker]\nHost = " + RemoteRoadLab::kRelayHost +
                              "\nPort = 1\nUser = orbeck-relay\nPassword = x\n";
    NetnsProcess relay(m_lab->cloud(), ORBECK_RELAY_PROGRAM,
                       {"--config", m_lab->writeConfig("unreachable.conf", config)});
    QVERIFY(relay.waitForOutput("listening on", 10'000));
    QTest::qWait(7000);
    QCOMPARE(relay.terminate(), 0);
    QVERIFY2(relay.output().count("cannot connect: Connection refused") == 1,
             relay.output().constData());
    QCOMPARE(levelOfLine(relay.output(), "cannot connect"), QByteArray("<4>"));
}

// journalctl -p picks lines by the level in front of them: start-up and the broker connection
// are notices, each order is info.
void TestRemoteRoad::linesCarryTheirLevel_data()
{
    QTest::addColumn<bool>("box");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("level");
    QTest::newRow("relay listening") << false << QByteArray("listening on") << QByteArray("<5>");
    QTest::newRow("relay connected")
        << false << QByteArray("connected to broker") << QByteArray("<5>");
    QTest::newRow("relay subscribed")
        << false << QByteArray("subscription confirmed") << QByteArray("<5>");
    QTest::newRow("relay order") << false << QByteArray(", mac ") << QByteArray("<6>");
    QTest::newRow("box connected")
        << true << QByteArray("connected to broker") << QByteArray("<5>");
    QTest::newRow("box order") << true << QByteArray(": woke ") << QByteArray("<6>");
}

void TestRemoteRoad::linesCarryTheirLevel()
{
    QFETCH(bool, box);
    QFETCH(QByteArray, text);
    // The relay that has no rate limit to speak of, so that the other tests' orders still pass.
    NetnsProcess& process = box ? *m_box : *m_busyRelay;
    if (!process.output().contains(text)) {
        QCOMPARE(pressPowerOn(RemoteRoadLab::kBoxSn, "00-11-22-33-44-55", kBusyRelayPort).result,
                 PowerOnResult::ServiceSuccess);
    }
    QVERIFY2(process.waitForOutput(text, 10'000), process.output().constData());
    QTEST(levelOfLine(process.output(), text), "level");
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
    const qint64 elapsed = clock.elapsed();
    // The same answer for both, after the same wait: no way to tell an SN that exists.
    QCOMPARE(outcome.result, PowerOnResult::ServiceError);
    QVERIFY2(elapsed >= RemoteRoadLab::kAckTimeoutMs - 100, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < RemoteRoadLab::kAckTimeoutMs + 1500, qPrintable(QString::number(elapsed)));
    QVERIFY(!pc->receive(300));
}

QTEST_GUILESS_MAIN(TestRemoteRoad)
#include "tst_remoteroad.moc"
