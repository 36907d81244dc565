#include "service/boxanswers.h"
#include "service/pendingorders.h"
#include "service/pendingquestions.h"
#include "service/statusdesk.h"
#include "service/statusmessages.h"
#include "service/topics.h"

#include <atomic>
#include <QDateTime>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr char kMac[] = "00-11-22-33-44-55";
constexpr char kOffListMac[] = "00-11-22-33-44-99";

/// A question issued now by the relay's clock, with the life of the relay's default.
StatusQuestion questionNow(const QString& id, const QString& mac, qint64 lifeMs = 2500)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return {id, mac, now, now + lifeMs};
}

/// A box's desk with a probe that takes its time and says what it is told, counting its runs.
struct DeskFixture
{
    std::atomic<int> checks{0};
    std::atomic<BoxStatus> probed{BoxStatus::Online};
    std::chrono::milliseconds probeTime{300};
    std::mutex mutex;
    QList<StatusAnswer> answers;
    StatusDesk desk;

    explicit DeskFixture(QList<MacAddress> allowed = {*parseMacAddress(QString(kMac))})
        : desk(
              [&] {
                  BoxConfig config;
                  config.sn = "ABC123";
                  config.allowedMacs = allowed;
                  return config;
              }(),
              [this](const QList<MacAddress>& macs) {
                  ++checks;
                  std::this_thread::sleep_for(probeTime);
                  std::map<MacAddress, BoxStatus> statuses;
                  for (const MacAddress& mac : macs)
                      statuses[mac] = probed;
                  return statuses;
              },
              [this](const StatusAnswer& answer) {
                  std::lock_guard lock(mutex);
                  answers.append(answer);
              })
    {}

    void ask(const StatusQuestion& question)
    {
        desk.ask(question, QDateTime::currentMSecsSinceEpoch());
    }
    qsizetype answered()
    {
        std::lock_guard lock(mutex);
        return answers.size();
    }
    QList<StatusAnswer> taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(answers, {});
    }
};

} // namespace

// The status questions between relay and box: their messages, the relay's tables that keep them
// apart from the wake orders, and the box's desk that answers them.
class TestStatusAnswers : public QObject
{
    Q_OBJECT
private slots:
    void answersRoundTrip();
    void foreignAnswersAreRefused_data();
    void foreignAnswersAreRefused();
    void answersEndOnlyTheirOwnKind();
    void offListMacIsUnknownWithoutAProbe_data();
    void offListMacIsUnknownWithoutAProbe();
    void questionsWithinTheGapShareOneProbe();
    void lateQuestionsAreNotAnswered();
};

void TestStatusAnswers::answersRoundTrip()
{
    for (const BoxStatus status : {BoxStatus::Online, BoxStatus::Offline, BoxStatus::Unknown}) {
        const QByteArray payload = encodeStatusAnswer({"abc", kMac, status});
        QVERIFY(isStatusAnswer(payload));
        const std::optional<StatusAnswer> answer = decodeStatusAnswer(payload);
        QVERIFY(answer);
        QCOMPARE(answer->id, QString("abc"));
        QCOMPARE(answer->mac, QString(kMac));
        QCOMPARE(answer->status, status);
    }
    QCOMPARE(statusReplyWord(BoxStatus::Online), QByteArray("ONLINE"));
    QCOMPARE(statusReplyWord(BoxStatus::Offline), QByteArray("OFFLINE"));
    QCOMPARE(statusReplyWord(BoxStatus::Unknown), QByteArray("UNKNOWN"));
    QCOMPARE(statusTopic("ABC123"), QByteArray("ambrel/box/ABC123/status"));
    // A wake ack is no status answer.
    QVERIFY(!isStatusAnswer(encodeWakeAck({"abc", kMac, true})));
}

void TestStatusAnswers::foreignAnswersAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("unknown status") << QByteArray(R"({"id":"a","mac":"m","status":"asleep"})");
    QTest::newRow("status in capitals") << QByteArray(R"({"id":"a","mac":"m","status":"ONLINE"})");
    QTest::newRow("status not a text") << QByteArray(R"({"id":"a","mac":"m","status":1})");
    QTest::newRow("no id") << QByteArray(R"({"mac":"m","status":"online"})");
    QTest::newRow("too long") << QByteArray(R"({"id":"a","mac":"m","status":"online","x":")") +
                                     QByteArray(600, 'x') + "\"}";
}

void TestStatusAnswers::foreignAnswersAreRefused()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!decodeStatusAnswer(payload));
}

// An order and a question wait side by side; each kind of message can end only its own kind,
// and only from the box that was asked. A wrongly spelled answer ends nothing, not even an order.
void TestStatusAnswers::answersEndOnlyTheirOwnKind()
{
    const MacAddress mac = *parseMacAddress(QString(kMac));
    PendingOrders orders(10s);
    PendingQuestions questions(10s);
    std::optional<bool> orderEnd;
    std::optional<std::optional<BoxStatus>> questionEnd;
    orders.add("order", "ABC123", mac, [&](bool ok) { orderEnd = ok; });
    questions.add("question", "ABC123", mac,
                  [&](std::optional<BoxStatus> answer) { questionEnd = answer; });
    const QByteArray ack = ackTopic("ABC123");

    settleFromBox(orders, questions, ack, encodeStatusAnswer({"order", kMac, BoxStatus::Online}));
    settleFromBox(orders, questions, ack,
                  R"({"id":"order","mac":")" + QByteArray(kMac) +
                      R"(","ok":true,"status":"awake"})");
    settleFromBox(orders, questions, ack, encodeWakeAck({"question", kMac, true}));
    settleFromBox(orders, questions, ackTopic("XYZ789"),
                  encodeStatusAnswer({"question", kMac, BoxStatus::Online}));
    settleFromBox(orders, questions, ack,
                  encodeStatusAnswer({"question", kOffListMac, BoxStatus::Online}));
    QVERIFY(!orderEnd);
    QVERIFY(!questionEnd);
    QCOMPARE(orders.size(), 1);
    QCOMPARE(questions.size(), 1);

    settleFromBox(orders, questions, ack,
                  encodeStatusAnswer({"question", kMac, BoxStatus::Offline}));
    QCOMPARE(questionEnd, std::optional<std::optional<BoxStatus>>(BoxStatus::Offline));
    settleFromBox(orders, questions, ack, encodeWakeAck({"order", kMac, true}));
    QCOMPARE(orderEnd, std::optional<bool>(true));

    // A question that times out or is shut down ends without an answer.
    questions.add("later", "ABC123", mac,
                  [&](std::optional<BoxStatus> answer) { questionEnd = answer; });
    questions.shutdown();
    QVERIFY(questionEnd && !*questionEnd);
}

void TestStatusAnswers::offListMacIsUnknownWithoutAProbe_data()
{
    QTest::addColumn<QString>("mac");
    QTest::newRow("off the allow-list") << QString(kOffListMac);
    QTest::newRow("unreadable") << QString("00-11-22-33-44");
    QTest::newRow("list of the LAN asked for") << QString("*");
}

void TestStatusAnswers::offListMacIsUnknownWithoutAProbe()
{
    QFETCH(QString, mac);
    DeskFixture fixture;
    fixture.ask(questionNow("q", mac));
    const QList<StatusAnswer> answers = fixture.taken();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].status, BoxStatus::Unknown);
    QCOMPARE(answers[0].mac, mac);
    QTest::qWait(100);
    QCOMPARE(fixture.checks.load(), 0);
    QCOMPARE(fixture.desk.probes(), 0);
}

// Questions that come while the MAC is probed wait for that probe; those after it, within the
// gap, get its answer at once. One probe in all.
void TestStatusAnswers::questionsWithinTheGapShareOneProbe()
{
    DeskFixture fixture;
    fixture.probed = BoxStatus::Offline;
    for (int i = 0; i < 15; ++i)
        fixture.ask(questionNow(QString::number(i), kMac));
    QCOMPARE(fixture.answered(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.answered(), 15, 5000);
    fixture.probed = BoxStatus::Online;
    for (int i = 15; i < 30; ++i)
        fixture.ask(questionNow(QString::number(i), QString(kMac).toLower()));
    QCOMPARE(fixture.answered(), 30);
    QCOMPARE(fixture.checks.load(), 1);
    const QList<StatusAnswer> answers = fixture.taken();
    for (const StatusAnswer& answer : answers)
        QCOMPARE(answer.status, BoxStatus::Offline);
    // Each answer is for its own question and names only the MAC asked about.
    QCOMPARE(answers[3].id, QString("3"));
    QCOMPARE(answers[20].id, QString("20"));
    QCOMPARE(answers[20].mac, QString(kMac).toLower());
}

// A question past its deadline on arrival is dropped, and one whose deadline passes during its
// probe is not answered; the probe's result still serves the next question.
void TestStatusAnswers::lateQuestionsAreNotAnswered()
{
    DeskFixture fixture;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    fixture.ask({"stale", kMac, now - 5000, now - 2500});
    QTest::qWait(100);
    QCOMPARE(fixture.checks.load(), 0);

    fixture.probeTime = 600ms;
    fixture.ask(questionNow("short", kMac, 200));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.checks.load(), 1, 5000);
    QTest::qWait(1000);
    QCOMPARE(fixture.answered(), 0);
    fixture.ask(questionNow("next", kMac));
    QCOMPARE(fixture.answered(), 1);
    QCOMPARE(fixture.checks.load(), 1);
}

QTEST_GUILESS_MAIN(TestStatusAnswers)
#include "tst_statusanswers.moc"
