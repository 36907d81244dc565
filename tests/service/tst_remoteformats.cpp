/*
 * Exercises the message formats, topics, configuration readers, order timing and order bookkeeping
 * of the wake service in one process, without a broker or a network. Most tests come as a pair:
 * the _data slot fills a table, and the slot of the same name then runs once per row, fetching
 * each column by the name and type it was added with. Messages go through encoder and decoder
 * together, while hand-written payloads put the decoder to the test alone. The tests of freshness,
 * rate limit and repeated orders pass in their own times and so need no waiting; the two on
 * pending orders run against the steady clock and collect callbacks under a mutex. No state is
 * shared between tests, as each builds its own objects.
 */
#include "service/boxconfig.h"
#include "service/orderfreshness.h"
#include "service/pendingorders.h"
#include "service/ratelimiter.h"
#include "service/recentorders.h"
#include "service/relayconfig.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

/// Orders as (issued by the relay's clock, arrived by the box's), in milliseconds since 1970.
using ArrivedOrders = QList<std::pair<qint64, qint64>>;

} // namespace

// What the relay and the box read from outside: each other's messages over the broker and their
// configuration files. (The window's form is tested with its writer, in tst_wakeform.)
class TestRemoteFormats : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs private slots in the order declared here. A slot ending in _data is not a test
    // itself: it is called before its namesake, so the two names must be changed together.
    void messagesRoundTrip();
    void orderCarriesPortAndPassword();
    void ackSaysWhyNothingWasSent_data();
    void ackSaysWhyNothingWasSent();
    void foreignMessagesAreRefused_data();
    void foreignMessagesAreRefused();
    void ordersWithoutSoundTimesAreRefused_data();
    void ordersWithoutSoundTimesAreRefused();
    void lateOrdersAreRefused_data();
    void lateOrdersAreRefused();
    void orderLifeEndsBeforeTheAnswer_data();
    void orderLifeEndsBeforeTheAnswer();
    void snNeverReachesAnotherTopic_data();
    void snNeverReachesAnotherTopic();
    void replyNeverReachesAnotherTopic_data();
    void replyNeverReachesAnotherTopic();
    void relayConfig_data();
    void relayConfig();
    void boxConfig_data();
    void boxConfig();
    void absentKeysKeepTheStructsValues();
    void brokerHosts_data();
    void brokerHosts();
    void connectionLimitFollowsTheFileLimit_data();
    void connectionLimitFollowsTheFileLimit();
    void rateLimitRefillsOverAMinute();
    void pendingOrderEndsOnce();
    void repeatedOrdersAreKnownForAnOrdersLife();
    void pendingOrderTimesOutOnItsOwnClock();
};

// Sends an order and an ack through encoder and decoder and compares each field that comes back.
// This shows that the two sides agree with each other; the literal payloads in later tests pin the
// spelling on the wire.
void TestRemoteFormats::messagesRoundTrip()
{
    // Two ids in a row must differ, since acks are matched to their orders by id.
    const QString id = newOrderId();
    QCOMPARE(id.size(), 32);
    QVERIFY(id != newOrderId());
    // Times of today, which a double holds exactly to the millisecond.
    const qint64 issuedMs = 1'797'000'000'123;
    // The reply is left out of the braces here, so the order must come back with an empty replyTo
    // rather than be refused for lacking one.
    const std::optional<WakeOrder> order =
        decodeWakeOrder(encodeWakeOrder({id, "00-11-22-33-44-55", issuedMs, issuedMs + 2500}));
    QVERIFY(order);
    QCOMPARE(order->id, id);
    QCOMPARE(order->mac, QString("00-11-22-33-44-55"));
    QCOMPARE(order->issuedMs, issuedMs);
    QCOMPARE(order->expiresMs, issuedMs + 2500);
    QCOMPARE(order->replyTo, QString());
    // The reply mixes upper and lower case, a digit, a dash and an underscore, the kinds of
    // character that isReplyId accepts further down.
    const std::optional<WakeOrder> replied = decodeWakeOrder(
        encodeWakeOrder({id, "00-11-22-33-44-55", issuedMs, issuedMs + 2500, "a1-B_2"}));
    QVERIFY(replied);
    QCOMPARE(replied->replyTo, QString("a1-B_2"));
    // Both values are tried, so a decoder that ignored the field and returned a constant would
    // fail. The short "00-11" also shows that an ack is read without its MAC being a complete one.
    for (const bool ok : {true, false}) {
        const std::optional<WakeAck> ack = decodeWakeAck(encodeWakeAck({id, "00-11", ok}));
        QVERIFY(ack);
        QCOMPARE(ack->id, id);
        QCOMPARE(ack->ok, ok);
    }
}

// Lets the enum be a column of a QTest table. The macro specialises a Qt template, so it has to
// stand at global scope and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(WakeRefusal)

void TestRemoteFormats::orderCarriesPortAndPassword()
{
    // The fields go by position: id, MAC, issued, expires, reply, port, password. The empty braces
    // are the reply, which has to be given here to get to the port behind it.
    WakeOrder order{
        "id1", "00-11-22-33-44-55", 1000, 2000, {}, 7, QStringLiteral("A1-B2-C3-D4-E5-F6")};
    const std::optional<WakeOrder> back = decodeWakeOrder(encodeWakeOrder(order));
    QVERIFY(back);
    QCOMPARE(back->port, 7);
    QCOMPARE(back->password, QStringLiteral("A1-B2-C3-D4-E5-F6"));
    // Without them, the order is the one boxes have always read.
    const QByteArray plain = encodeWakeOrder({"id1", "00-11-22-33-44-55", 1000, 2000});
    // Searches the whole payload for the key names. Neither the id nor the MAC contains these
    // words, so an encoder that wrote a zero port or an empty password, instead of leaving the key
    // out, would fail.
    QVERIFY(!plain.contains("port"));
    QVERIFY(!plain.contains("password"));
    // One that can't be used is no order.
    QVERIFY(!decodeWakeOrder(
        R"({"id":"a","mac":"00-11-22-33-44-55","issued":1,"expires":2,"port":0})"));
    // The rest of this order is sound, with times 1 and 2 giving a life of 1 ms, so the refusal
    // can come from the password alone. The same holds for the port above.
    QVERIFY(!decodeWakeOrder(
        R"({"id":"a","mac":"00-11-22-33-44-55","issued":1,"expires":2,"password":"x"})"));
}

// Each row pairs a payload with the reason the decoder must report. A reason that can't be
// understood becomes None and does not spoil the ack, because the id and the result in it are
// still of use.
void TestRemoteFormats::ackSaysWhyNothingWasSent_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<WakeRefusal>("why");
    // The closing brace is missing on purpose: each row below adds its own "why" and closes the
    // object.
    const QByteArray head = R"({"id":"1","mac":"00-11-22-33-44-55","ok":false)";
    for (const WakeRefusal why : {WakeRefusal::None, WakeRefusal::UnreadableMac,
                                  WakeRefusal::NotAllowed, WakeRefusal::NothingSent})
        QTest::addRow("round trip %d", int(why))
            << encodeWakeAck({"1", "00-11", false, why}) << why;
    // Spelled out by hand. If encoder and decoder changed the word together, the round trips above
    // would still pass, but boxes and relays of different age would no longer understand each
    // other.
    QTest::newRow("as a box writes it")
        << head + R"(,"why":"not-allowed"})" << WakeRefusal::NotAllowed;
    // Whatever else a box says never reaches the relay's log.
    QTest::newRow("unknown reason") << head + R"(,"why":"rm -rf 
 forged line"})" << WakeRefusal::None;
    QTest::newRow("not a text") << head + R"(,"why":2})" << WakeRefusal::None;
    // An ack with no "why" at all has to stay readable, and it gives the same None as one with an
    // unusable reason.
    QTest::newRow("none given") << head + "}" << WakeRefusal::None;
}

// The ack must decode in every row, odd reasons included. The reason's text is checked as well,
// and it must not be empty even for None, so a log line built from it has something to say.
void TestRemoteFormats::ackSaysWhyNothingWasSent()
{
    QFETCH(QByteArray, payload);
    QFETCH(WakeRefusal, why);
    const std::optional<WakeAck> ack = decodeWakeAck(payload);
    QVERIFY(ack);
    QCOMPARE(ack->why, why);
    QVERIFY(!wakeRefusalText(why).isEmpty());
}

void TestRemoteFormats::foreignMessagesAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("not JSON") << QByteArray("wake 00-11-22-33-44-55");
    QTest::newRow("an array") << QByteArray(R"(["1","00-11-22-33-44-55"])");
    QTest::newRow("no id") << QByteArray(R"({"mac":"00-11-22-33-44-55"})");
    QTest::newRow("empty id") << QByteArray(R"({"id":"","mac":"00-11-22-33-44-55"})");
    QTest::newRow("numeric mac") << QByteArray(R"({"id":"1","mac":1122})");
    // An id of 65 letters must be refused, whereas the 32 characters of newOrderId pass in
    // messagesRoundTrip. A change of the id's length has to stay within what the decoder takes.
    QTest::newRow("id too long") << QByteArray(R"({"id":")" + QByteArray(65, 'a') +
                                               R"(","mac":"1"})");
    // The id and MAC are short here; it is the padding under an unused key that brings the payload
    // to 629 bytes. The size of the whole message therefore counts, not just that of the fields
    // that are read.
    QTest::newRow("too long") << QByteArray(R"({"id":"1","mac":"1","pad":")" +
                                            QByteArray(600, 'a') + R"("})");
}

// Every row goes to both decoders, and both must answer with an empty optional rather than a
// half-filled message.
void TestRemoteFormats::foreignMessagesAreRefused()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!decodeWakeOrder(payload));
    QVERIFY(!decodeWakeAck(payload));
}

// Each row is a fragment of JSON that starts with its own comma, because the test puts it straight
// after the MAC. The empty row thus leaves a well-formed object with no times in it.
void TestRemoteFormats::ordersWithoutSoundTimesAreRefused_data()
{
    QTest::addColumn<QByteArray>("times");
    QTest::newRow("no times") << QByteArray();
    QTest::newRow("no deadline") << QByteArray(R"(,"issued":1000)");
    QTest::newRow("deadline as text") << QByteArray(R"(,"issued":1000,"expires":"3000")");
    // One millisecond the wrong way round: 2999 is before 3000, so the order would have expired
    // before it was issued.
    QTest::newRow("deadline before issue") << QByteArray(R"(,"issued":3000,"expires":2999)");
    // 61001 - 1000 is a life of 60001 ms, one past a minute. The control order in the test lives
    // 60999 - 1000 = 59999 ms and passes.
    QTest::newRow("a life over a minute") << QByteArray(R"(,"issued":1000,"expires":61001)");
    QTest::newRow("a fraction") << QByteArray(R"(,"issued":1000.5,"expires":3000)");
    QTest::newRow("before 1970") << QByteArray(R"(,"issued":-1000,"expires":1000)");
}

// An order's times decide whether it is carried out: an order whose times can't be read, or that
// would live on and on, is no order.
void TestRemoteFormats::ordersWithoutSoundTimesAreRefused()
{
    QFETCH(QByteArray, times);
    // The control: the same id and MAC with sound times are accepted, so a refusal in the next
    // check is owed to the times and not to the rest of the payload.
    QVERIFY(
        decodeWakeOrder(R"({"id":"1","mac":"00-11-22-33-44-55","issued":1000,"expires":60999})"));
    QVERIFY(!decodeWakeOrder(R"({"id":"1","mac":"00-11-22-33-44-55")" + times + "}"));
}

// The expected verdicts follow from arrival minus issue. For a first order this may be up to the
// life plus the allowance, 1000 + 250 = 1250 ms. After a timely order, the difference seen then
// takes the allowance's place if it is smaller, since it shows how far ahead the box's clock can
// be at most.
void TestRemoteFormats::lateOrdersAreRefused_data()
{
    // Each order has a life of 1000 ms; only the last one's verdict is checked.
    QTest::addColumn<ArrivedOrders>("orders");
    QTest::addColumn<bool>("fresh");
    const qint64 t = 1'797'000'000'000;
    using Orders = ArrivedOrders;
    QTest::newRow("timely, same clocks") << Orders{{t, t + 30}} << true;
    // With nothing to compare, the box's clock may be up to the allowance ahead.
    QTest::newRow("first order, at the deadline and the allowance")
        << Orders{{t, t + 1250}} << true;
    // One millisecond past the limit of 1000 + 250; the row above sits exactly on it and still
    // passes.
    QTest::newRow("first order, past them") << Orders{{t, t + 1251}} << false;
    // The first order took 20 ms, so the box's clock is at most 20 ms ahead. The second may then
    // take 1000 + 20 ms, and 1020 is just in time. The allowance of 250 ms no longer helps, as the
    // next row shows with 1021.
    QTest::newRow("at the deadline, after a timely order")
        << Orders{{t, t + 20}, {t + 5000, t + 5000 + 1020}} << true;
    QTest::newRow("past the deadline, after a timely order")
        << Orders{{t, t + 20}, {t + 5000, t + 5000 + 1021}} << false;
    QTest::newRow("a burst after a minute's outage, first order since the start")
        << Orders{{t, t + 60'000}} << false;
    // A clock that is behind makes the difference negative. The first order gives 20 - 5000 =
    // -4980 ms, which puts the limit for later ones at -4980 + 1000 = -3980. The second gives
    // -4960 and is in time.
    QTest::newRow("box clock 5 s behind, timely")
        << Orders{{t, t - 5000 + 20}, {t + 10'000, t + 5000 + 40}} << true;
    // The difference is 1520 - 5000 = -3480 ms, past the limit of -3980 that the first order set,
    // so the order is 500 ms late. Judged by the box's clock alone it would look early.
    QTest::newRow("box clock 5 s behind, a timely order first, then one 1.5 s late")
        << Orders{{t, t - 5000 + 20}, {t + 10'000, t + 5000 + 1520}} << false;
    // The late second order must not loosen the limit for the third. That one was issued 100 ms
    // later and arrives in the same instant, so its difference is -3580 ms, still 400 ms past
    // -3980.
    QTest::newRow("box clock 5 s behind, late in a burst after the timely one")
        << Orders{{t, t - 5000 + 20}, {t + 10'000, t + 5000 + 1520}, {t + 10'100, t + 5000 + 1520}}
        << false;
    // 200 + 900 = 1100 ms is under the 1250 allowed for a first order, although the clock's lead
    // makes it look 100 ms late.
    QTest::newRow("box clock 200 ms ahead, within the allowance")
        << Orders{{t, t + 200 + 900}} << true;
    // The first order gives a difference of 220 ms, so the limit becomes 1220. The second comes
    // with 200 + 1100 = 1300 and is 80 ms too late.
    QTest::newRow("box clock 200 ms ahead, late")
        << Orders{{t, t + 200 + 20}, {t + 5000, t + 5000 + 200 + 1100}} << false;
    // Both orders differ by 5020 ms, far past 1250. A clock this far ahead can't be told from a
    // real delay, so the orders are refused, which is the side to err on: a computer stays off
    // rather than starting long after the request.
    QTest::newRow("box clock 5 s ahead: everything late, even after timely orders")
        << Orders{{t, t + 5000 + 20}, {t + 5000, t + 10'000 + 20}} << false;
    // The second difference is -5000 + 40 - 5000 = -9960 ms, smaller than the 20 seen before. A
    // step back makes orders look early, and that must not count against them.
    QTest::newRow("box clock stepped back 10 s by NTP after timely orders")
        << Orders{{t, t + 20}, {t + 5000, t - 5000 + 40}} << true;
    QTest::newRow("a timely order an hour and more ago is forgotten")
        << Orders{{t, t - 5000 + 20}, {t + 3'700'000, t + 3'700'000 - 5000 + 800}} << true;
}

void TestRemoteFormats::lateOrdersAreRefused()
{
    QFETCH(ArrivedOrders, orders);
    QFETCH(bool, fresh);
    // One object judges the whole row, because it learns from each order; the order of the pairs
    // is the order of arrival. The allowance is given here, so the numbers in the rows don't move
    // with the default.
    OrderFreshness freshness(std::chrono::milliseconds(250));
    OrderFreshness::Verdict verdict;
    // Each pass overwrites the verdict, which leaves the last one for the check. A row needs at
    // least one order, or the verdict would be read without having been set.
    for (const auto& [issuedMs, arrivedMs] : orders)
        verdict = freshness.judge(issuedMs, issuedMs + 1000, arrivedMs);
    // The message carries the computed lateness and clock lead, so a failing row shows which of
    // the two estimates is off.
    QVERIFY2(verdict.fresh == fresh, qPrintable(QString("late %1 ms, clock ahead %2 ms")
                                                    .arg(verdict.lateMs)
                                                    .arg(verdict.clockAheadMs)));
}

void TestRemoteFormats::orderLifeEndsBeforeTheAnswer_data()
{
    QTest::addColumn<int>("ackTimeoutMs");
    for (const int ms : {1000, 1500, 3000, 60'000})
        QTest::addRow("%d ms", ms) << ms;
}

// Carried out at the last moment the box allows, with its clock ahead by what it believes, an
// order still leaves its ack time to come back before the relay's answer.
void TestRemoteFormats::orderLifeEndsBeforeTheAnswer()
{
    QFETCH(int, ackTimeoutMs);
    RelayConfig config;
    config.ackTimeout = std::chrono::milliseconds(ackTimeoutMs);
    // The latest moment, on the relay's clock, at which a box may still act: the end of the
    // order's life plus the lead the box grants its own clock by default.
    const auto lastMoment = config.orderLife() + OrderFreshness::kDefaultAheadAllowance;
    QVERIFY(lastMoment <= config.ackTimeout);
    // The lower bound keeps the first check from being met by a life of next to nothing. With an
    // ack time-out of 1000 ms, an order has to live at least 500 ms.
    QVERIFY(config.orderLife() >= config.ackTimeout / 2);
}

// An SN becomes one level of an MQTT topic, where a slash would open another level and + or #
// would match other boxes' topics. The valid rows are six characters of letters, digits, dash and
// underscore; the others break the length or the alphabet.
void TestRemoteFormats::snNeverReachesAnotherTopic_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("box");
    QTest::newRow("letters and digits") << "ABC123" << true;
    QTest::newRow("dash and underscore") << "ab-_12" << true;
    QTest::newRow("slash") << "AB/123" << false;
    QTest::newRow("wildcard +") << "ABC12+" << false;
    QTest::newRow("wildcard #") << "#" << false;
    QTest::newRow("five") << "ABC12" << false;
    QTest::newRow("seven") << "ABC1234" << false;
    // Two characters that take six bytes in UTF-8. A check that merely counted bytes would let
    // them pass.
    QTest::newRow("Chinese, six bytes") << "开机" << false;
}

void TestRemoteFormats::snNeverReachesAnotherTopic()
{
    QFETCH(QString, sn);
    QFETCH(bool, box);
    QCOMPARE(isBoxSn(sn), box);
    if (box) {
        QCOMPARE(wakeTopic(sn), "ambrel/box/" + sn.toUtf8() + "/wake");
        QCOMPARE(snOfAckTopic(ackTopic(sn)), sn);
    } else {
        // The way back has a check of its own: even if a topic was made from a bad SN, reading it
        // must give an empty string, not some part of it.
        QVERIFY(snOfAckTopic(ackTopic(sn)).isEmpty());
    }
}

// The reply is a topic level chosen by the sender, so it is held to a narrow alphabet and to 32
// characters at most. The rows at 32 and 33 mark the two sides of that limit.
void TestRemoteFormats::replyNeverReachesAnotherTopic_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a relay's id") << newOrderId().left(16) << true;
    QTest::newRow("dash and underscore") << "a-_1" << true;
    QTest::newRow("32 characters") << QString(32, u'x') << true;
    QTest::newRow("33 characters") << QString(33, u'x') << false;
    // An empty reply is refused when the key is present, while an order without the key is fine.
    // An encoder therefore has to leave the key out when there is no reply.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("slash") << "relay/1" << false;
    QTest::newRow("wildcard +") << "+" << false;
    QTest::newRow("wildcard #") << "#" << false;
    QTest::newRow("dot") << "relay.1" << false;
    QTest::newRow("dollar") << "$SYS" << false;
    QTest::newRow("Chinese") << "开机" << false;
}

// The box answers on a topic made of the order's "reply": an order whose reply could reach any
// other topic is no order, and the relay finds the SN in every ack topic a box may answer on.
void TestRemoteFormats::replyNeverReachesAnotherTopic()
{
    QFETCH(QString, reply);
    QFETCH(bool, valid);
    QCOMPARE(isReplyId(reply), valid);
    // The JSON is put together by hand so that a bad reply gets to the decoder as it is, whatever
    // the encoder would do with it. The times are sound, which leaves the reply as the one thing
    // that varies.
    QJsonObject object{{"id", "1"},
                       {"mac", "00-11-22-33-44-55"},
                       {"issued", 1000},
                       {"expires", 3000},
                       {"reply", reply}};
    const std::optional<WakeOrder> order =
        decodeWakeOrder(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QCOMPARE(order.has_value(), valid);
    if (valid) {
        QCOMPARE(ackTopic("ABC123", reply), "ambrel/box/ABC123/ack/" + reply.toUtf8());
        QCOMPARE(snOfAckTopic(ackTopic("ABC123", reply)), QString("ABC123"));
        // The + in the SN's place makes this a filter for subscribing: it matches the answers of
        // any box, but just those addressed to this reply id.
        QCOMPARE(anyAckTopicFor(reply), "ambrel/box/+/ack/" + reply.toUtf8());
    } else {
        // The topic is written out here, since it is the reader that is tested. With the empty
        // reply it ends in a slash, and that must not pass for the plain ack topic.
        QVERIFY(snOfAckTopic("ambrel/box/ABC123/ack/" + reply.toUtf8()).isEmpty());
    }
    // A reply that is not a text at all.
    object.insert("reply", 7);
    QVERIFY(!decodeWakeOrder(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// Each row is a whole configuration file and whether it must be accepted. The broker's host is the
// one key without a default, so every row meant to test something else has to name it, or it would
// be refused for the wrong reason.
void TestRemoteFormats::relayConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("defaults") << QByteArray("[Broker]\nHost = broker\n") << true;
    QTest::newRow("all set") << QByteArray("[Relay]\nListen = 127.0.0.1:9000\nAckTimeoutMs=500\n"
                                           "RateLimitPerMinute = 60\nMaxConnectionsPerIp = 4\n"
                                           "[Broker]\nHost=b\nPort=8883\nUser=r\n"
                                           "Password = a,b;\"c@d\nCaFile=/ca.pem\n")
                             << true;
    QTest::newRow("no broker host") << QByteArray("[Relay]\nListen = 0.0.0.0:80\n") << false;
    QTest::newRow("listen without port")
        << QByteArray("[Relay]\nListen=0.0.0.0\n[Broker]\nHost=b") << false;
    // The listening address has to be a numeric one; a name is refused, as it is for a trusted
    // proxy below.
    QTest::newRow("listen on a name")
        << QByteArray("[Relay]\nListen=relay:80\n[Broker]\nHost=b") << false;
    QTest::newRow("zero rate") << QByteArray("[Relay]\nRateLimitPerMinute=0\n[Broker]\nHost=b")
                               << false;
    QTest::newRow("status rate") << QByteArray(
                                        "[Relay]\nStatusRateLimitPerMinute=120\n[Broker]\nHost=b")
                                 << true;
    QTest::newRow("zero status rate")
        << QByteArray("[Relay]\nStatusRateLimitPerMinute=0\n[Broker]\nHost=b") << false;
    QTest::newRow("port too big") << QByteArray("[Broker]\nHost=b\nPort=70000") << false;
    QTest::newRow("key outside a section") << QByteArray("Host=b\n") << false;
    QTest::newRow("trusted proxies")
        << QByteArray("[Relay]\nTrustedProxies = 10.0.0.1, 10.0.0.2\n[Broker]\nHost=b") << true;
    QTest::newRow("trusted proxy by name")
        << QByteArray("[Relay]\nTrustedProxies = 10.0.0.1, proxy\n[Broker]\nHost=b") << false;
    QTest::newRow("no failed orders at all")
        << QByteArray("[Relay]\nFailedOrdersPerMinuteOverall = 0\n[Broker]\nHost=b") << false;
    QTest::newRow("log level") << QByteArray("[Relay]\nLogLevel = Warning\n[Broker]\nHost=b")
                               << true;
    QTest::newRow("unknown log level")
        << QByteArray("[Relay]\nLogLevel = verbose\n[Broker]\nHost=b") << false;
    QTest::newRow("metrics address")
        << QByteArray("[Relay]\nMetricsListen = 127.0.0.1:9101\n[Broker]\nHost=b") << true;
    QTest::newRow("metrics without port")
        << QByteArray("[Relay]\nMetricsListen = 127.0.0.1\n[Broker]\nHost=b") << false;
    QTest::newRow("web page") << QByteArray("[Relay]\nWebPage = True\n[Broker]\nHost=b") << true;
    QTest::newRow("web page off") << QByteArray("[Relay]\nWebPage = false\n[Broker]\nHost=b")
                                  << true;
    // A setting that might mean either is refused rather than guessed at.
    QTest::newRow("relay certificate")
        << QByteArray("[Relay]\nCertFile = /c.pem\nKeyFile = /k.pem\n[Broker]\nHost=b") << true;
    // Half a TLS set-up would serve the SN in plain text where TLS was meant.
    QTest::newRow("relay certificate without key")
        << QByteArray("[Relay]\nCertFile = /c.pem\n[Broker]\nHost=b") << false;
    // A CertFile with nothing behind it does not complete the pair, so this is refused like a
    // KeyFile that stands alone.
    QTest::newRow("relay key without certificate")
        << QByteArray("[Relay]\nKeyFile = /k.pem\nCertFile =\n[Broker]\nHost=b") << false;
    // The word "yes" is refused, while "True" with a capital and "false" pass in the rows above.
    QTest::newRow("web page as yes")
        << QByteArray("[Relay]\nWebPage = yes\n[Broker]\nHost=b") << false;
}

void TestRemoteFormats::relayConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QString error;
    const std::optional<IniFile> file = IniFile::parse(text, error);
    RelayConfig config;
    // A file that fails to parse counts as refused, just like one whose values are bad; the short
    // circuit also keeps the missing file from being dereferenced.
    const bool read = file && readRelayConfig(*file, config, error);
    QVERIFY2(read == valid, qPrintable(error));
    // The values to check are picked by the row's name. Renaming a row without changing the string
    // here would drop its checks without any test failing.
    if (QByteArray(QTest::currentDataTag()) == "defaults") {
        QCOMPARE(config.listenAddress, QByteArray("0.0.0.0"));
        QCOMPARE(config.listenPort, 8080);
        QCOMPARE(config.ackTimeout.count(), 3000);
        QCOMPARE(config.rateLimitPerMinute, 10);
        // A window asks every 10 s, and every 5 s while it waits after a press.
        QCOMPARE(config.statusRateLimitPerMinute, 60);
        QCOMPARE(config.maxConnectionsPerIp, 16);
        // An order is under 200 bytes: a client that takes seconds over it is holding a slot.
        QCOMPARE(config.requestTimeout.count(), 2);
        QCOMPARE(config.idleTimeout.count(), 2);
        // Zero stands for no limit set by hand; effectiveConnectionLimit, tested below, then works
        // one out from the number of files the process may open.
        QCOMPARE(config.maxConnections, 0);
        QCOMPARE(config.failureLimits.perAddress, 10);
        QCOMPARE(config.failureLimits.perNetwork, 20);
        QCOMPARE(config.failureLimits.overall, 100);
        QVERIFY(config.trustedProxies.isEmpty());
        // No metrics unless asked for.
        QVERIFY(config.metricsAddress.isEmpty());
        // No page unless asked for.
        QVERIFY(!config.webPage);
        QVERIFY(!config.tls());
        QCOMPARE(config.broker.port, 1883);
        QVERIFY(!config.broker.tls());
    } else if (QByteArray(QTest::currentDataTag()) == "status rate") {
        // The two rates are separate settings: raising the one for status questions leaves the one
        // for orders at its default of 10.
        QCOMPARE(config.statusRateLimitPerMinute, 120);
        QCOMPARE(config.rateLimitPerMinute, 10);
    } else if (QByteArray(QTest::currentDataTag()) == "all set") {
        QCOMPARE(config.listenPort, 9000);
        // A password is taken as written, commas and quotes included.
        QCOMPARE(config.broker.password, QByteArray("a,b;\"c@d"));
        QVERIFY(config.broker.tls());
    } else if (QByteArray(QTest::currentDataTag()) == "trusted proxies") {
        QCOMPARE(config.trustedProxies, (QList<quint32>{0x0a000001, 0x0a000002}));
    } else if (QByteArray(QTest::currentDataTag()) == "relay certificate") {
        QVERIFY(config.tls());
        QCOMPARE(config.keyFile, QStringLiteral("/k.pem"));
        // The broker's own TLS is a matter apart.
        QVERIFY(!config.broker.tls());
    } else if (QByteArray(QTest::currentDataTag()) == "web page") {
        QVERIFY(config.webPage);
    } else if (QByteArray(QTest::currentDataTag()) == "web page off") {
        QVERIFY(!config.webPage);
    } else if (QByteArray(QTest::currentDataTag()) == "log level") {
        QCOMPARE(config.logLevel, LogLevel::Warning);
    }
}

// The third column is the number of MACs on the allow-list. Zero in an accepted row means that
// there is no list and any MAC may be woken.
void TestRemoteFormats::boxConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("allowed");
    const QByteArray broker = "[Broker]\nHost=b\n";
    QTest::newRow("any MAC") << "[Box]\nSN=ABC123\n" + broker << true << 0;
    // Dashes, colons and dotted groups of four digits are three ways to write a MAC, and they may
    // be mixed in one list, with or without a blank after the comma.
    QTest::newRow("allow-list in mixed forms")
        << "[Box]\nSN=ABC123\nAllowedMacs = 00-11-22-33-44-55, 66:77:88:99:aa:bb,"
           "0011.2233.4466\n" +
               broker
        << true << 3;
    // One bad entry refuses the whole file. Skipping it would leave a shorter list than the one
    // written, and the box would turn away a computer it was meant to wake.
    QTest::newRow("unreadable MAC in the list")
        << "[Box]\nSN=ABC123\nAllowedMacs=00-11-22-33-44-55,zz\n" + broker << false << 0;
    QTest::newRow("SN with a slash") << "[Box]\nSN=AB/123\n" + broker << false << 0;
    // The box logs in to the broker under its SN, so a file that names a different user
    // contradicts itself and is refused.
    QTest::newRow("another broker user") << "[Box]\nSN=ABC123\n" + broker + "User=relay\n"
                                         << false << 0;
    QTest::newRow("log level") << "[Box]\nSN=ABC123\nLogLevel=debug\n" + broker << true << 0;
    QTest::newRow("unknown log level") << "[Box]\nSN=ABC123\nLogLevel=7\n" + broker << false << 0;
}

void TestRemoteFormats::boxConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, allowed);
    QString error;
    const std::optional<IniFile> file = IniFile::parse(text, error);
    BoxConfig config;
    QCOMPARE(file && readBoxConfig(*file, config, error), valid);
    // The remaining checks are about what an accepted file yields; after a refusal the struct's
    // content is not looked at.
    if (!valid)
        return;
    // No accepted row names a user, so this one has been filled in from the SN.
    QCOMPARE(config.broker.user, QByteArray("ABC123"));
    QCOMPARE(config.allowedMacs.size(), allowed);
    // This MAC is on the list in the one row that has a list, and allowed without a list too. The
    // next one, ending in 77, is on no list, so it is allowed exactly when the list is empty.
    QVERIFY(config.allows({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    QCOMPARE(config.allows({0x00, 0x11, 0x22, 0x33, 0x44, 0x77}), allowed == 0);
}

// The defaults are written once, as the structs' member initialisers: a file without a key leaves
// its member as it was, so a fresh struct keeps its defaults and a set one its values.
void TestRemoteFormats::absentKeysKeepTheStructsValues()
{
    QString error;
    const std::optional<IniFile> relayFile = IniFile::parse("[Broker]\nHost = b\n", error);
    QVERIFY(relayFile);
    // The first half reads into a fresh struct. The host is the one thing the file gives, so the
    // result must equal the defaults with that host put in.
    RelayConfig relay;
    QVERIFY2(readRelayConfig(*relayFile, relay, error), qPrintable(error));
    RelayConfig relayDefaults;
    relayDefaults.broker.host = "b";
    QVERIFY(relay == relayDefaults);

    // The second half starts from a struct whose members have been set to values of their own. A
    // reader that wrote a default back for an absent key would go unnoticed in the first half but
    // show up here.
    RelayConfig relaySet;
    relaySet.listenAddress = "127.0.0.2";
    relaySet.listenPort = 1;
    relaySet.ackTimeout = std::chrono::milliseconds(123);
    relaySet.rateLimitPerMinute = 2;
    relaySet.failureLimits = {3, 4, 5};
    relaySet.maxConnectionsPerIp = 6;
    relaySet.maxConnections = 7;
    relaySet.idleTimeout = std::chrono::seconds(8);
    relaySet.requestTimeout = std::chrono::seconds(9);
    relaySet.trustedProxies = {0x0a000001};
    relaySet.connectionMemoryBytes = 5000;
    relaySet.logLevel = LogLevel::Debug;
    relaySet.broker.port = 10;
    relaySet.broker.user = "u";
    relaySet.broker.password = "p";
    relaySet.broker.keepAliveSeconds = 11;
    relaySet.broker.caFile = "/ca.pem";
    // The copy is what the reader fills. The expected host is set on the original after copying,
    // so the copy can get it from the file alone.
    RelayConfig relayRead = relaySet;
    QVERIFY2(readRelayConfig(*relayFile, relayRead, error), qPrintable(error));
    relaySet.broker.host = "b";
    QVERIFY(relayRead == relaySet);

    const std::optional<IniFile> boxFile =
        IniFile::parse("[Box]\nSN = ABC123\n[Broker]\nHost = b\n", error);
    QVERIFY(boxFile);
    BoxConfig box;
    QVERIFY2(readBoxConfig(*boxFile, box, error), qPrintable(error));
    BoxConfig boxDefaults;
    boxDefaults.sn = "ABC123";
    boxDefaults.broker.host = "b";
    // The file names no user, yet reading it sets one: the user follows from the SN and so belongs
    // to the expected values.
    boxDefaults.broker.user = "ABC123";
    QVERIFY(box == boxDefaults);

    // Starts from the defaults with SN, host and user already in place, because the file sets
    // these again to the same values. Port, allow-list and log level are absent from it and must
    // survive.
    BoxConfig boxSet = boxDefaults;
    boxSet.wakePort = 7;
    boxSet.allowedMacs = {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
    boxSet.logLevel = LogLevel::Error;
    BoxConfig boxRead = boxSet;
    QVERIFY2(readBoxConfig(*boxFile, boxRead, error), qPrintable(error));
    QVERIFY(boxRead == boxSet);
}

void TestRemoteFormats::brokerHosts_data()
{
    using Hosts = QList<BrokerAddress>;
    // Holds the lines of the section without its header, which the test adds, so that the same
    // lines can go into a relay's file and a box's.
    QTest::addColumn<QByteArray>("broker");
    // Empty when the file is to be refused.
    QTest::addColumn<Hosts>("addresses");
    QTest::newRow("one host, as before")
        << QByteArray("Host = b\nPort = 8883") << Hosts{{"b", 8883}};
    // The blank before a comma is dropped, and an IPv6 address loses its brackets: they are there
    // to separate it from the port and are no part of the host.
    QTest::newRow("names and addresses")
        << QByteArray("Hosts = b1:1884, 10.0.0.2:1885 ,[fd00::1]:1886")
        << Hosts{{"b1", 1884}, {"10.0.0.2", 1885}, {"fd00::1", 1886}};
    // The entries without a port take 8883 from the Port key, in brackets or not, while b2 keeps
    // its own port 1.
    QTest::newRow("an entry without a port takes Port")
        << QByteArray("Port = 8883\nHosts = b1, [fd00::1], b2:1")
        << Hosts{{"b1", 8883}, {"fd00::1", 8883}, {"b2", 1}};
    // With both keys given it would be unclear which one counts, so the file is refused instead of
    // one of them winning.
    QTest::newRow("Host and Hosts both") << QByteArray("Host = b\nHosts = c:1") << Hosts{};
    QTest::newRow("empty entry") << QByteArray("Hosts = b:1,,c:2") << Hosts{};
    QTest::newRow("empty list") << QByteArray("Hosts =") << Hosts{};
    // 65536 is one past the highest port. The good entry before it does not save the list.
    QTest::newRow("port too big") << QByteArray("Hosts = b:1, c:65536") << Hosts{};
    QTest::newRow("port zero") << QByteArray("Hosts = b:0") << Hosts{};
    QTest::newRow("colon without a port") << QByteArray("Hosts = b:") << Hosts{};
    QTest::newRow("port not a number") << QByteArray("Hosts = b:mqtt") << Hosts{};
    // Without brackets the last colon could begin a port as well as the last group of the address,
    // so the entry is ambiguous.
    QTest::newRow("IPv6 without brackets") << QByteArray("Hosts = fd00::1") << Hosts{};
    QTest::newRow("brackets around a name") << QByteArray("Hosts = [b]:1") << Hosts{};
    QTest::newRow("unclosed bracket") << QByteArray("Hosts = [fd00::1:1") << Hosts{};
    QTest::newRow("text after the brackets") << QByteArray("Hosts = [fd00::1]x1") << Hosts{};
    QTest::newRow("space inside an entry") << QByteArray("Hosts = b c:1") << Hosts{};
}

// Both programs read the [Broker] section alike; the relay's file stands for both.
void TestRemoteFormats::brokerHosts()
{
    using Hosts = QList<BrokerAddress>;
    QFETCH(QByteArray, broker);
    QFETCH(Hosts, addresses);
    QString error;
    const std::optional<IniFile> file = IniFile::parse("[Broker]\n" + broker + "\n", error);
    // The bad rows are well-formed files too; what refuses them is the reading of the section in
    // the next step.
    QVERIFY(file);
    RelayConfig relay;
    QCOMPARE(readRelayConfig(*file, relay, error), !addresses.isEmpty());
    if (addresses.isEmpty()) {
        // A refusal has to come with a text, as it is what tells the operator which entry to mend.
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(relay.broker.addresses(), addresses);
    const std::optional<IniFile> boxFile =
        IniFile::parse("[Box]\nSN = ABC123\n[Broker]\n" + broker + "\n", error);
    QVERIFY(boxFile);
    BoxConfig box;
    QVERIFY2(readBoxConfig(*boxFile, box, error), qPrintable(error));
    QCOMPARE(box.broker.addresses(), addresses);
}

// The limits leave 64 files for other uses where there is room: 8192 - 64 = 8128 and 1024 - 64 =
// 960. A limit set by hand is taken if it is lower than that, as 1000 is, and cut down if it is
// higher, as 20000 is.
void TestRemoteFormats::connectionLimitFollowsTheFileLimit_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<quint64>("openFiles");
    QTest::addColumn<int>("limit");
    QTest::newRow("the unit's limit") << 0 << quint64(8192) << 8128;
    QTest::newRow("a shell's limit") << 0 << quint64(1024) << 960;
    QTest::newRow("set lower") << 1000 << quint64(8192) << 1000;
    QTest::newRow("set higher than there is room for") << 20'000 << quint64(8192) << 8128;
    // Taking 64 off would leave 36 of 100, so half of the files is granted instead.
    QTest::newRow("hardly any files") << 0 << quint64(100) << 50;
    // Half of one file rounds down to zero, but the answer must stay at one at least: zero as a
    // setting means that no limit was chosen.
    QTest::newRow("a single file") << 0 << quint64(1) << 1;
    // 1 << 20 is 1048576 files; the result stops at 100000 however many more there are.
    QTest::newRow("a huge limit") << 0 << (quint64(1) << 20) << 100'000;
}

void TestRemoteFormats::connectionLimitFollowsTheFileLimit()
{
    QFETCH(int, configured);
    QFETCH(quint64, openFiles);
    QFETCH(int, limit);
    QCOMPARE(effectiveConnectionLimit(configured, openFiles), limit);
}

void TestRemoteFormats::rateLimitRefillsOverAMinute()
{
    RateLimiter limiter(3);
    // The time is handed to each call, so the test covers five minutes without waiting for them.
    const auto start = RateLimiter::Clock::now();
    for (int i = 0; i < 3; ++i)
        QVERIFY(limiter.allow(1, start));
    QVERIFY(!limiter.allow(1, start));
    // Another address has its own bucket.
    QVERIFY(limiter.allow(2, start));
    // One token comes back every 20 s.
    QVERIFY(!limiter.allow(1, start + std::chrono::seconds(19)));
    // After 21 s, 21 / 20 = 1.05 tokens have come back: enough for this one call, with too little
    // left for the next.
    QVERIFY(limiter.allow(1, start + std::chrono::seconds(21)));
    QVERIFY(!limiter.allow(1, start + std::chrono::seconds(21)));
    // Full buckets are forgotten at the next sweep.
    QVERIFY(limiter.allow(3, start + std::chrono::minutes(5)));
    // By then the buckets of addresses 1 and 2 have long been full again and carry no information.
    // Address 3 has just spent a token, so its bucket is the one that is kept.
    QCOMPARE(limiter.trackedAddresses(), 1);
}

// Covers the three ways an order can end: a is confirmed, b is refused by the box, and c gets no
// answer and runs into the time-out. Each must call its callback once, with true for a alone.
void TestRemoteFormats::pendingOrderEndsOnce()
{
    const MacAddress mac{0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const MacAddress otherMac{0, 0x11, 0x22, 0x33, 0x44, 0x66};
    PendingOrders pending(std::chrono::milliseconds(300));
    QList<std::pair<QString, bool>> ended;
    std::mutex mutex;
    // Makes the callback for one order. The id is copied into it because the parameter is gone by
    // the time it runs; the list and the mutex are the test's own locals and are held by
    // reference. The lock allows for a callback that runs on another thread.
    auto record = [&](const QString& id) {
        return [&, id](bool ok) {
            std::lock_guard lock(mutex);
            ended.append({id, ok});
        };
    };
    pending.add("a", "ABC123", mac, record("a"));
    pending.add("b", "ABC123", mac, record("b"));
    pending.add("c", "ABC123", mac, record("c"));
    // Another box, another MAC or an unknown id settle nothing.
    QVERIFY(!pending.settle("a", "XYZ789", mac, true));
    QVERIFY(!pending.settle("a", "ABC123", otherMac, true));
    QVERIFY(!pending.settle("zz", "ABC123", mac, true));
    QVERIFY(pending.settle("a", "ABC123", mac, true));
    // The id is no longer known after the first settling, so a second ack for the same order
    // changes nothing. The list at the end, with a single entry for a, confirms it.
    QVERIFY(!pending.settle("a", "ABC123", mac, true));
    QVERIFY(pending.settle("b", "ABC123", mac, false));
    // Waits for c, the one order left, to reach its 300 ms.
    QTRY_COMPARE(pending.size(), 0);
    std::lock_guard lock(mutex);
    // The order of the entries counts as well: a and b end when they are settled, c not until its
    // time is up. Its false shows that silence is reported as failure.
    const QList<std::pair<QString, bool>> expected{{"a", true}, {"b", false}, {"c", false}};
    QCOMPARE(ended, expected);
}

// Settled orders ahead of a waiting one are dropped early; the waiting one must still get its
// whole time-out, neither less nor unboundedly more.
void TestRemoteFormats::pendingOrderTimesOutOnItsOwnClock()
{
    using Clock = std::chrono::steady_clock;
    const MacAddress mac{0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const std::chrono::milliseconds timeout(400);
    PendingOrders pending(timeout);
    std::mutex mutex;
    QHash<QString, Clock::time_point> added, ended;
    const auto add = [&](const QString& id) {
        {
            // The start is noted before the order is handed over, so the measured wait can't come
            // out shorter than the real one. The inner block gives the lock back before the call
            // to add, which keeps the test from holding it while PendingOrders does its work.
            std::lock_guard lock(mutex);
            added.insert(id, Clock::now());
        }
        pending.add(id, "ABC123", mac, [&, id](bool) {
            std::lock_guard lock(mutex);
            ended.insert(id, Clock::now());
        });
    };
    add("first");
    add("second");
    QVERIFY(pending.settle("first", "ABC123", mac, true));
    // The gap makes a wrong clock visible. If third were ended at the time meant for first, it
    // would have waited 400 - 150 = 250 ms instead of 400.
    QTest::qWait(150);
    add("third");
    // With first and second both settled, third has nothing but finished orders ahead of it;
    // fourth is then added behind it.
    QVERIFY(pending.settle("second", "ABC123", mac, true));
    add("fourth");
    QTRY_COMPARE_WITH_TIMEOUT(pending.size(), 0, 10000);
    std::lock_guard lock(mutex);
    // First and second were settled by hand, so their times say nothing about the time-out and are
    // left out.
    for (const QString id : {"third", "fourth"}) {
        QVERIFY2(ended.contains(id), qPrintable(id));
        const auto waited = ended.value(id) - added.value(id);
        QVERIFY2(waited >= timeout, qPrintable(id));
        // The upper bound is far above 400 ms to leave room for a busy machine; it is there to
        // catch an order that is forgotten until something else wakes the waiting side.
        QVERIFY2(waited < std::chrono::seconds(5), qPrintable(id));
    }
}

// The box answers a repeated order as the first time, for as long as an order may live; memory
// stays bounded however many orders come within that time.
void TestRemoteFormats::repeatedOrdersAreKnownForAnOrdersLife()
{
    using namespace std::chrono_literals;
    RecentOrders recent;
    // An arbitrary starting point: the times are passed in, so the clock is not read and nothing
    // has to be waited for.
    const RecentOrders::Clock::time_point start{};
    recent.remember({"a", "00-11", true}, start);
    recent.remember({"b", "00-11", false, WakeRefusal::NotAllowed}, start + 1s);
    QVERIFY(!recent.find("c", start + 2s));
    // The stored answer comes back whole, the reason for the refusal included, so a repeated order
    // gets the same reply as the first.
    const std::optional<WakeAck> b = recent.find("b", start + 2s);
    QVERIFY(b && !b->ok && b->why == WakeRefusal::NotAllowed);
    // Remembered once: a later answer does not replace the first.
    recent.remember({"a", "00-11", false}, start + 3s);
    QVERIFY(recent.find("a", start + 3s)->ok);
    // The life runs from the first answer at start. The second call to remember for a, 3 s later,
    // did not extend it, or a would still be found at the full life in the next line.
    QVERIFY(recent.find("a", start + std::chrono::milliseconds(kMaxOrderLifeMs) - 1ms));
    QVERIFY(!recent.find("a", start + std::chrono::milliseconds(kMaxOrderLifeMs)));
    // Remembered one second after a, so b still has that second left at the moment a is dropped.
    QVERIFY(recent.find("b", start + std::chrono::milliseconds(kMaxOrderLifeMs)));

    RecentOrders full;
    // The loop includes kMaxKept itself and so adds one entry more than fits. The oldest, 0, has
    // to make way, while 1 and the newest remain.
    for (qsizetype i = 0; i <= RecentOrders::kMaxKept; ++i)
        full.remember({QString::number(i), "00-11", true}, start);
    QVERIFY(!full.find("0", start));
    QVERIFY(full.find("1", start));
    QVERIFY(full.find(QString::number(RecentOrders::kMaxKept), start));
}

// Supplies a main that needs no display. The moc output is included below it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRemoteFormats)
#include "tst_remoteformats.moc"
