/*
 * Qt Test cases that feed literal bytes and strings to the parsers, encoders and limits used by
 * the relay and the box, and check both what is accepted and what is refused. Most tests are table
 * driven: a slot ending in _data fills rows, and Qt Test then runs the slot of the same name once
 * per row, which reads its columns with QFETCH. Column names and types must therefore agree
 * between the two. The last two tests have no table and check behaviour over time: the limiter is
 * handed made-up time points, while the pending orders run against a real, short timeout.
 */
#include "core/remote/boxconfig.h"
#include "core/remote/pendingorders.h"
#include "core/remote/ratelimiter.h"
#include "core/remote/relayconfig.h"
#include "core/remote/topics.h"
#include "core/remote/wakeform.h"
#include "core/remote/wakemessages.h"

#include <QTest>

// Lets QTest carry this enum in a data column. It has to stand at namespace scope and ahead of the
// functions that use the type in addColumn and QFETCH.
Q_DECLARE_METATYPE(WakeFormFault)

// What the relay and the box read from outside: the window's form, each other's messages over
// the broker, and their configuration files.
class TestRemoteFormats : public QObject
{
    Q_OBJECT
private slots:
    void wakeForm_data();
    void wakeForm();
    void messagesRoundTrip();
    void ackSaysWhyNothingWasSent_data();
    void ackSaysWhyNothingWasSent();
    void foreignMessagesAreRefused_data();
    void foreignMessagesAreRefused();
    void snNeverReachesAnotherTopic_data();
    void snNeverReachesAnotherTopic();
    void relayConfig_data();
    void relayConfig();
    void boxConfig_data();
    void boxConfig();
    void rateLimitRefillsOverAMinute();
    void pendingOrderEndsOnce();
};

void TestRemoteFormats::wakeForm_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<WakeFormFault>("fault");
    QTest::addColumn<QString>("sn");
    QTest::addColumn<QString>("mac");
    QTest::newRow("the window's form")
        << QByteArray("sn=ABC123&mac=01-23-45-67-89-AF") << WakeFormFault::None << "ABC123"
        << "01-23-45-67-89-AF";
    // Form decoding applies to the values: "A+B%2B12" becomes "A B+12", since a bare plus means a
    // space and %2B a real plus. %3A and %3a must both give a colon. Field order is free and the
    // unknown field x is ignored.
    QTest::newRow("encoded, other order, extra field")
        << QByteArray("x=1&mac=01%3A23%3a45:67:89:AF&sn=A+B%2B12") << WakeFormFault::None
        << "A B+12"
        << "01:23:45:67:89:AF";
    // In rows that expect a fault, the sn and mac columns are only fillers; wakeForm() compares
    // them only when a form comes back.
    QTest::newRow("missing sn") << QByteArray("mac=01-23-45-67-89-AF") << WakeFormFault::MissingSn
                                << ""
                                << "";
    QTest::newRow("empty sn") << QByteArray("sn=&mac=01-23-45-67-89-AF") << WakeFormFault::MissingSn
                              << ""
                              << "";
    QTest::newRow("missing mac") << QByteArray("sn=ABC123") << WakeFormFault::MissingMac << ""
                                 << "";
    // Both fields are missing here, and the sn is the one reported.
    QTest::newRow("empty body") << QByteArray() << WakeFormFault::MissingSn << ""
                                << "";
    // Neither the first nor the last sn wins; a repeated field refuses the form. The next row
    // shows that an empty second value counts as a repeat too.
    QTest::newRow("repeated sn") << QByteArray("sn=ABC123&mac=01-23-45-67-89-AF&sn=XYZ789")
                                 << WakeFormFault::RepeatedField << ""
                                 << "";
    QTest::newRow("repeated mac, second empty")
        << QByteArray("sn=ABC123&mac=1&mac=") << WakeFormFault::RepeatedField << ""
        << "";
    QTest::newRow("percent without digits")
        << QByteArray("sn=AB%G123&mac=1") << WakeFormFault::BadEncoding << ""
        << "";
    // "%4" has only one hex digit before the field ends, so the decoder must not look for the
    // second one past the end.
    QTest::newRow("percent cut off at the end")
        << QByteArray("mac=1&sn=ABC12%4") << WakeFormFault::BadEncoding << ""
        << "";
    // The percent escapes themselves are well formed, but the bytes FF and FE never occur in
    // UTF-8. The check must therefore run on the decoded bytes.
    QTest::newRow("not UTF-8") << QByteArray("sn=%FF%FEC123&mac=1") << WakeFormFault::BadEncoding
                               << ""
                               << "";
}

void TestRemoteFormats::wakeForm()
{
    QFETCH(QByteArray, body);
    QFETCH(WakeFormFault, fault);
    QFETCH(QString, sn);
    QFETCH(QString, mac);
    WakeFormFault found = WakeFormFault::None;
    const std::optional<WakeForm> form = ParseWakeForm(body, found);
    // The fault and the optional have to agree: a form is returned exactly when the fault is None.
    QCOMPARE(found, fault);
    QCOMPARE(form.has_value(), fault == WakeFormFault::None);
    if (form) {
        QCOMPARE(form->sn, sn);
        QCOMPARE(form->mac, mac);
    }
}

void TestRemoteFormats::messagesRoundTrip()
{
    const QString id = NewOrderId();
    QCOMPARE(id.size(), 32);
    // Answers are matched to orders by id, so two ids made one after the other must differ.
    QVERIFY(id != NewOrderId());
    const std::optional<WakeOrder> order =
        DecodeWakeOrder(EncodeWakeOrder({id, "00-11-22-33-44-55"}));
    QVERIFY(order);
    QCOMPARE(order->id, id);
    QCOMPARE(order->mac, QString("00-11-22-33-44-55"));
    // Both outcomes are sent through, so a decoder that always gave the same flag would fail. The
    // ack's short "00-11" shows that decoding does not demand a complete MAC.
    for (const bool bOk : {true, false}) {
        const std::optional<WakeAck> ack = DecodeWakeAck(EncodeWakeAck({id, "00-11", bOk}));
        QVERIFY(ack);
        QCOMPARE(ack->id, id);
        QCOMPARE(ack->bOk, bOk);
    }
}

Q_DECLARE_METATYPE(WakeRefusal)

void TestRemoteFormats::ackSaysWhyNothingWasSent_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<WakeRefusal>("why");
    // Left without its closing brace so that each row can append its own "why" and finish the
    // object.
    const QByteArray head = R"({"id":"1","mac":"00-11-22-33-44-55","ok":false)";
    for (const WakeRefusal why : {WakeRefusal::None, WakeRefusal::UnreadableMac,
                                  WakeRefusal::NotAllowed, WakeRefusal::NothingSent})
        QTest::addRow("round trip %d", int(why))
            << EncodeWakeAck({"1", "00-11", false, why}) << why;
    // Spells out the wire text. The round trips above would still pass if encoder and decoder
    // changed together, but such a change would break boxes and relays that do not match.
    QTest::newRow("as a box writes it")
        << head + R"(,"why":"not-allowed"})" << WakeRefusal::NotAllowed;
    // Whatever else a box says never reaches the relay's log.
    QTest::newRow("unknown reason") << head + R"(,"why":"rm -rf 
 forged line"})" << WakeRefusal::None;
    QTest::newRow("not a text") << head + R"(,"why":2})" << WakeRefusal::None;
    QTest::newRow("none given") << head + "}" << WakeRefusal::None;
}

void TestRemoteFormats::ackSaysWhyNothingWasSent()
{
    QFETCH(QByteArray, payload);
    QFETCH(WakeRefusal, why);
    const std::optional<WakeAck> ack = DecodeWakeAck(payload);
    // An odd or absent reason does not cost the ack itself: it is still decoded, with the reason
    // set to None.
    QVERIFY(ack);
    QCOMPARE(ack->why, why);
    QVERIFY(!WakeRefusalText(why).isEmpty());
}

void TestRemoteFormats::foreignMessagesAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("not JSON") << QByteArray("wake 00-11-22-33-44-55");
    QTest::newRow("an array") << QByteArray(R"(["1","00-11-22-33-44-55"])");
    QTest::newRow("no id") << QByteArray(R"({"mac":"00-11-22-33-44-55"})");
    QTest::newRow("empty id") << QByteArray(R"({"id":"","mac":"00-11-22-33-44-55"})");
    QTest::newRow("numeric mac") << QByteArray(R"({"id":"1","mac":1122})");
    // One id of 65 characters is refused, while the 32 characters that NewOrderId() produces pass
    // in messagesRoundTrip().
    QTest::newRow("id too long") << QByteArray(R"({"id":")" + QByteArray(65, 'a') +
                                               R"(","mac":"1"})");
    // The id and mac are short and well typed here; the 600 bytes of padding make the message too
    // long as a whole.
    QTest::newRow("too long") << QByteArray(R"({"id":"1","mac":"1","pad":")" +
                                            QByteArray(600, 'a') + R"("})");
}

void TestRemoteFormats::foreignMessagesAreRefused()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!DecodeWakeOrder(payload));
    QVERIFY(!DecodeWakeAck(payload));
}

void TestRemoteFormats::snNeverReachesAnotherTopic_data()
{
    QTest::addColumn<QString>("sn");
    QTest::addColumn<bool>("box");
    QTest::newRow("letters and digits") << "ABC123" << true;
    QTest::newRow("dash and underscore") << "ab-_12" << true;
    // The slash separates MQTT topic levels, and plus and hash are subscription wildcards. This
    // row and the next have the right length of six, so the character alone decides.
    QTest::newRow("slash") << "AB/123" << false;
    QTest::newRow("wildcard +") << "ABC12+" << false;
    QTest::newRow("wildcard #") << "#" << false;
    QTest::newRow("five") << "ABC12" << false;
    QTest::newRow("seven") << "ABC1234" << false;
    // Two characters of three UTF-8 bytes each: a check that only counted six bytes would let this
    // through.
    QTest::newRow("Chinese, six bytes") << "开机" << false;
}

void TestRemoteFormats::snNeverReachesAnotherTopic()
{
    QFETCH(QString, sn);
    QFETCH(bool, box);
    QCOMPARE(IsBoxSn(sn), box);
    if (box) {
        // The topic is written out because relay and box must build the same one; for ABC123 it
        // ends in "ABC123/wake".
        QCOMPARE(WakeTopic(sn), "ambrel/box/" + sn.toUtf8() + "/wake");
        QCOMPARE(SnOfAckTopic(AckTopic(sn)), sn);
    } else {
        // AckTopic() is called even with a bad sn, so the refusal has to come from SnOfAckTopic()
        // when it reads the topic back.
        QVERIFY(SnOfAckTopic(AckTopic(sn)).isEmpty());
    }
}

void TestRemoteFormats::relayConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("defaults") << QByteArray("[Broker]\nHost = broker\n") << true;
    // Mixes lines with and without spaces around the equals sign; both must read the same.
    QTest::newRow("all set") << QByteArray("[Relay]\nListen = 127.0.0.1:9000\nAckTimeoutMs=500\n"
                                           "RateLimitPerMinute = 60\nMaxConnectionsPerIp = 4\n"
                                           "[Broker]\nHost=b\nPort=8883\nUser=r\n"
                                           "Password = a,b;\"c@d\nCaFile=/ca.pem\n")
                             << true;
    QTest::newRow("no broker host") << QByteArray("[Relay]\nListen = 0.0.0.0:80\n") << false;
    QTest::newRow("listen without port")
        << QByteArray("[Relay]\nListen=0.0.0.0\n[Broker]\nHost=b") << false;
    // Only a numeric address is accepted for listening, not a host name.
    QTest::newRow("listen on a name")
        << QByteArray("[Relay]\nListen=relay:80\n[Broker]\nHost=b") << false;
    QTest::newRow("zero rate") << QByteArray("[Relay]\nRateLimitPerMinute=0\n[Broker]\nHost=b")
                               << false;
    // Ports end at 65535.
    QTest::newRow("port too big") << QByteArray("[Broker]\nHost=b\nPort=70000") << false;
    QTest::newRow("key outside a section") << QByteArray("Host=b\n") << false;
}

void TestRemoteFormats::relayConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QString error;
    const std::optional<IniFile> file = IniFile::parse(text, error);
    RelayConfig config;
    // The short circuit keeps a failed parse from being dereferenced. Parsing and reading share
    // one error text, which is printed if the result is not the expected one.
    const bool bRead = file && ReadRelayConfig(*file, config, error);
    QVERIFY2(bRead == valid, qPrintable(error));
    // The values are checked by row name, so a renamed row must be renamed here as well, or its
    // checks no longer run.
    if (QByteArray(QTest::currentDataTag()) == "defaults") {
        QCOMPARE(config.listenAddress, QByteArray("0.0.0.0"));
        QCOMPARE(config.nListenPort, 8080);
        QCOMPARE(config.ackTimeout.count(), 3000);
        QCOMPARE(config.nRateLimitPerMinute, 10);
        QCOMPARE(config.nMaxConnectionsPerIp, 16);
        QCOMPARE(config.broker.nPort, 1883);
        QVERIFY(!config.broker.tls());
    } else if (QByteArray(QTest::currentDataTag()) == "all set") {
        QCOMPARE(config.nListenPort, 9000);
        // A password is taken as written, commas and quotes included.
        QCOMPARE(config.broker.password, QByteArray("a,b;\"c@d"));
        QVERIFY(config.broker.tls());
    }
}

void TestRemoteFormats::boxConfig_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("allowed");
    // Appended last in the rows, so text added after it, such as "User=relay", still lands in the
    // Broker section.
    const QByteArray broker = "[Broker]\nHost=b\n";
    QTest::newRow("any MAC") << "[Box]\nSN=ABC123\n" + broker << true << 0;
    QTest::newRow("allow-list in mixed forms")
        << "[Box]\nSN=ABC123\nAllowedMacs = 00-11-22-33-44-55, 66:77:88:99:aa:bb,"
           "0011.2233.4466\n" +
               broker
        << true << 3;
    // One unreadable entry refuses the whole configuration instead of being dropped from the list.
    QTest::newRow("unreadable MAC in the list")
        << "[Box]\nSN=ABC123\nAllowedMacs=00-11-22-33-44-55,zz\n" + broker << false << 0;
    QTest::newRow("SN with a slash") << "[Box]\nSN=AB/123\n" + broker << false << 0;
    QTest::newRow("another broker user") << "[Box]\nSN=ABC123\n" + broker + "User=relay\n"
                                         << false << 0;
}

void TestRemoteFormats::boxConfig()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, allowed);
    QString error;
    const std::optional<IniFile> file = IniFile::parse(text, error);
    BoxConfig config;
    QCOMPARE(file && ReadBoxConfig(*file, config, error), valid);
    if (!valid)
        return;
    // None of the valid rows sets a user: it is taken from the SN, and the row above with a
    // different one is refused.
    QCOMPARE(config.broker.user, QByteArray("ABC123"));
    QCOMPARE(config.allowedMacs.size(), allowed);
    QVERIFY(config.allows({0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    // This MAC is on no list, so it passes only when the list is empty, which means that any MAC
    // is allowed.
    QCOMPARE(config.allows({0x00, 0x11, 0x22, 0x33, 0x44, 0x77}), allowed == 0);
}

void TestRemoteFormats::rateLimitRefillsOverAMinute()
{
    // Three per minute, with the bucket full at first use: three calls at the same instant pass
    // and the fourth is refused. Time is passed in, so the test never sleeps.
    RateLimiter limiter(3);
    const auto start = RateLimiter::Clock::now();
    for (int i = 0; i < 3; ++i)
        QVERIFY(limiter.allow(1, start));
    QVERIFY(!limiter.allow(1, start));
    // Another address has its own bucket.
    QVERIFY(limiter.allow(2, start));
    // One token comes back every 20 s.
    QVERIFY(!limiter.allow(1, start + std::chrono::seconds(19)));
    // At 21 s the bucket holds 21/20 = 1.05 tokens, enough for one call but not for the next. The
    // refused call at 19 s must not discard the 0.95 gathered by then, or this one would fail.
    QVERIFY(limiter.allow(1, start + std::chrono::seconds(21)));
    QVERIFY(!limiter.allow(1, start + std::chrono::seconds(21)));
    // Full buckets are forgotten at the next sweep.
    QVERIFY(limiter.allow(3, start + std::chrono::minutes(5)));
    // After five minutes addresses 1 and 2 are full again and dropped, leaving only address 3,
    // which has just spent a token.
    QCOMPARE(limiter.trackedAddresses(), 1);
}

void TestRemoteFormats::pendingOrderEndsOnce()
{
    const MacAddress mac{0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const MacAddress otherMac{0, 0x11, 0x22, 0x33, 0x44, 0x66};
    PendingOrders pending(std::chrono::milliseconds(300));
    QList<std::pair<QString, bool>> ended;
    std::mutex mutex;
    // Builds the callback for one order. The id is captured by value because the parameter is gone
    // by the time the callback runs; the list and its mutex are shared by reference.
    auto record = [&](const QString& id) {
        return [&, id](bool bOk) {
            std::lock_guard lock(mutex);
            ended.append({id, bOk});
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
    // A settled order is gone, so a second answer for it finds nothing and must not call back
    // again.
    QVERIFY(!pending.settle("a", "ABC123", mac, true));
    // The return value says that the order was found, not that the wake worked; the false outcome
    // goes to the callback.
    QVERIFY(pending.settle("b", "ABC123", mac, false));
    // Nobody answers "c", so it ends by the 300 ms timeout, which reports false. QTRY_COMPARE
    // keeps polling until then.
    QTRY_COMPARE(pending.size(), 0);
    std::lock_guard lock(mutex);
    // One entry per order, in the order they ended: "a" appears once despite the refused and
    // repeated answers.
    const QList<std::pair<QString, bool>> expected{{"a", true}, {"b", false}, {"c", false}};
    QCOMPARE(ended, expected);
}

// Provides main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestRemoteFormats)
#include "tst_remoteformats.moc"
