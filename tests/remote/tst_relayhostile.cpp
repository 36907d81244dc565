#include "base/socketholder.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"

#include <atomic>
#include <cerrno>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>
#include <sys/socket.h>
#include <thread>
#include <vector>

// Clients that don't play by the rules: each gets its status code and nothing more, and none of
// them holds up the orders of others.
class TestRelayHostile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void statusCodes_data();
    void statusCodes();
    void unreadableLengthGetsOneAnswer_data();
    void unreadableLengthGetsOneAnswer();
    void keptAliveConnectionTakesOrdersThenOneRefusal();
    void slowDripDoesNotDelayOthers();
    void burstPastTheRateLimit();
    void everyErrorTakesTheSameTime_data();
    void everyErrorTakesTheSameTime();
    void failedOrdersAreLimitedPerClientNetworkAndOverall();
    void tlsFailuresNameTheCauseAndTheFile_data();
    void tlsFailuresNameTheCauseAndTheFile();

private:
    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
    /// A box that takes orders for one MAC only, and refuses others at once.
    std::unique_ptr<NetnsProcess> m_choosyBox;
};

static constexpr quint16 kRelayPort = 8080;
static constexpr int kRatePerMinute = 30;
static constexpr int kConnectionsPerIp = 8;
static constexpr int kRequestTimeoutSeconds = 3;
static const QByteArray kGoodBody = "sn=BOX123&mac=00-11-22-33-44-55";

void TestRelayHostile::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    QVERIFY(
        (m_relay = m_lab->startRelay(
             kRelayPort, "RateLimitPerMinute = " + QByteArray::number(kRatePerMinute) +
                             "\nMaxConnectionsPerIp = " + QByteArray::number(kConnectionsPerIp) +
                             "\nIdleTimeoutSeconds = 3\nRequestTimeoutSeconds = " +
                             QByteArray::number(kRequestTimeoutSeconds) + "\n")));
    QVERIFY((m_box = m_lab->startBox()));
    QVERIFY((m_choosyBox =
                 m_lab->startBox(RemoteRoadLab::kOtherSn, "AllowedMacs = 00-11-22-33-44-55\n")));
}

void TestRelayHostile::cleanupTestCase()
{
    for (std::unique_ptr<NetnsProcess>* process : {&m_choosyBox, &m_box, &m_relay}) {
        if (*process) {
            const int exit = (*process)->terminate();
            QVERIFY2(exit == 0, (*process)->output().constData());
        }
    }
    m_choosyBox.reset();
    m_box.reset();
    m_relay.reset();
    m_lab.reset();
}

void TestRelayHostile::statusCodes_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("order, HTTP/1.0")
        << wakeRequest(kGoodBody, "HTTP/1.0") << 200 << QByteArray("SUCCESS");
    QTest::newRow("order, HTTP/1.1, colons")
        << wakeRequest("sn=BOX123&mac=00%3A11%3A22:33:44:55") << 200 << QByteArray("SUCCESS");
    QTest::newRow("unreadable MAC")
        << wakeRequest("sn=BOX123&mac=00-11-22") << 200 << QByteArray("ERROR");
    QTest::newRow("SN that can't be a box's")
        << wakeRequest("sn=%2B%2B%2B%2B%2B%23&mac=00-11-22-33-44-55") << 200 << QByteArray("ERROR");
    QTest::newRow("other path") << QByteArray(
                                       "POST /pc/other HTTP/1.1\r\nHost: r\r\nConnection: close\r\n"
                                       "Content-Length: 0\r\n\r\n")
                                << 404 << QByteArray();
    QTest::newRow("root, GET") << QByteArray("GET / HTTP/1.0\r\n\r\n") << 404 << QByteArray();
    QTest::newRow("GET on the path")
        << QByteArray("GET /pc/do_zelWakeup HTTP/1.0\r\n\r\n") << 405 << QByteArray();
    QTest::newRow("request line without version")
        << QByteArray("POST /pc/do_zelWakeup\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("request line with a fourth part")
        << QByteArray("POST /pc/do_zelWakeup HTTP/1.0 x\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("unknown version")
        << QByteArray("POST /pc/do_zelWakeup HTTP/9.9\r\n\r\n") << 505 << QByteArray();
    QTest::newRow("header line without a colon")
        << QByteArray("POST /pc/do_zelWakeup HTTP/1.0\r\nno colon\r\n\r\n") << 400 << QByteArray();
    QTest::newRow("length that is no number")
        << QByteArray("POST /pc/do_zelWakeup HTTP/1.0\r\nContent-Length: x\r\n\r\n") << 400
        << QByteArray();
    // Not even a request line: no answer can be framed, the connection is closed at once.
    QTest::newRow("a single word") << QByteArray("GARBAGE\r\n\r\n") << 0 << QByteArray();
    QTest::newRow("missing sn") << wakeRequest("mac=00-11-22-33-44-55") << 400 << QByteArray();
    QTest::newRow("repeated sn") << wakeRequest("sn=BOX123&sn=BOX123&mac=00-11-22-33-44-55") << 400
                                 << QByteArray();
    QTest::newRow("percent-encoding that does not decode")
        << wakeRequest("sn=BOX%ZZ3&mac=00-11-22-33-44-55") << 400 << QByteArray();
    QTest::newRow("percent-encoding cut off")
        << wakeRequest("mac=00-11-22-33-44-55&sn=BOX12%3") << 400 << QByteArray();
    QByteArray tenMegabytes = wakeRequest(kGoodBody + "&pad=" + QByteArray(10 * 1024 * 1024, 'a'));
    QTest::newRow("10 MB body") << tenMegabytes << 413 << QByteArray();
    QTest::newRow("body just over 1 KiB")
        << wakeRequest(kGoodBody + "&pad=" + QByteArray(1025 - kGoodBody.size() - 5, 'a')) << 413
        << QByteArray();
    const QByteArray chunkedHead =
        "POST /pc/do_zelWakeup HTTP/1.1\r\nHost: r\r\nConnection: close\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("chunked order") << chunkedHead + QByteArray::number(kGoodBody.size(), 16) +
                                          "\r\n" + kGoodBody + "\r\n0\r\n\r\n"
                                   << 200 << QByteArray("SUCCESS");
    QByteArray chunks;
    for (int i = 0; i < 64; ++i)
        chunks += "20\r\n" + QByteArray(32, 'a') + "\r\n";
    QTest::newRow("chunked body over 1 KiB")
        << chunkedHead + "5\r\npad=a\r\n" + chunks + "0\r\n\r\n"
        << 413 << QByteArray();
    const QByteArray head = "POST /pc/do_zelWakeup HTTP/1.1\r\nHost: r\r\nConnection: close\r\n";
    QTest::newRow("two lengths that disagree")
        << head + "Content-Length: " + QByteArray::number(kGoodBody.size()) +
               "\r\nContent-Length: 5\r\n\r\n" + kGoodBody
        << 400 << QByteArray();
    QTest::newRow("length beside chunked")
        << chunkedHead.chopped(2) + "Content-Length: " + QByteArray::number(kGoodBody.size()) +
               "\r\n\r\n" + QByteArray::number(kGoodBody.size(), 16) + "\r\n" + kGoodBody +
               "\r\n0\r\n\r\n"
        << 400 << QByteArray();
    QTest::newRow("negative length")
        << head + "Content-Length: -1\r\n\r\n" + kGoodBody << 400 << QByteArray();
    // Its body has no end the relay could find: it is refused at once rather than read until the
    // connection times out.
    QTest::newRow("transfer coding other than chunked")
        << head + "Transfer-Encoding: gzip\r\n\r\n" + kGoodBody << 400 << QByteArray();
    QTest::newRow("a coding before chunked")
        << head + "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n"
        << 400 << QByteArray();
    QTest::newRow("byte-order mark in the sn")
        << wakeRequest("sn=%EF%BB%BFBOX123&mac=00-11-22-33-44-55") << 400 << QByteArray();
    // The library runs out of memory only once the header section is whole, as it splits the
    // cookies: it refuses such a request before the relay sees it, as it does a length it can't
    // read.
    QByteArray cookies = "Cookie: c0=v";
    for (int i = 1; i < 400; ++i)
        cookies += "; c" + QByteArray::number(i) + "=v";
    QTest::newRow("more cookies than the connection's memory holds")
        << head + cookies + "\r\nContent-Length: 0\r\n\r\n"
        << 400 << QByteArray();
    QTest::newRow("headers over the connection's memory")
        << QByteArray("POST /pc/do_zelWakeup HTTP/1.1\r\nHost: r\r\nConnection: close\r\nX-Pad: " +
                      QByteArray(64 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n")
        << 431 << QByteArray();
}

void TestRelayHostile::statusCodes()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QElapsedTimer clock;
    clock.start();
    const QByteArray answer =
        httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort, request);
    QCOMPARE(statusOf(answer), status);
    // One request, one answer: never a second status line after the first.
    QVERIFY2(answer.count("HTTP/1.") == (status ? 1 : 0), answer.constData());
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    if (!body.isEmpty())
        QCOMPARE(bodyOf(answer), body);
    QVERIFY2(m_relay->running(), m_relay->output().constData());
}

/// An order on a connection the client means to keep open.
static QByteArray keptAliveRequest(const QByteArray& lengthLines, const QByteArray& body)
{
    return "POST /pc/do_zelWakeup HTTP/1.1\r\nHost: relay\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\n" +
           lengthLines + "\r\n" + body;
}

void TestRelayHostile::unreadableLengthGetsOneAnswer_data()
{
    QTest::addColumn<QByteArray>("lengthLines");
    const QByteArray goodLength =
        "Content-Length: " + QByteArray::number(kGoodBody.size()) + "\r\n";
    QTest::newRow("-1") << QByteArray("Content-Length: -1\r\n");
    QTest::newRow("+5") << QByteArray("Content-Length: +5\r\n");
    QTest::newRow("abc") << QByteArray("Content-Length: abc\r\n");
    QTest::newRow("1, 2") << QByteArray("Content-Length: 1, 2\r\n");
    QTest::newRow("2^64") << QByteArray("Content-Length: 18446744073709551616\r\n");
    QTest::newRow("far beyond 64 bits")
        << QByteArray("Content-Length: 123456789012345678901234567890\r\n");
    // The library reads the first of two lengths, the relay the rest.
    QTest::newRow("-1, then a good one") << "Content-Length: -1\r\n" + goodLength;
    QTest::newRow("two that disagree") << goodLength + "Content-Length: 5\r\n";
}

void TestRelayHostile::unreadableLengthGetsOneAnswer()
{
    QFETCH(QByteArray, lengthLines);
    // Kept alive, so that the server closing it is its own choice.
    RawHttpConnection connection(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort);
    QVERIFY(connection.isOpen());
    QVERIFY(connection.send(keptAliveRequest(lengthLines, kGoodBody)));
    const QByteArray answer = connection.readAnswer();
    QCOMPARE(statusOf(answer), 400);
    QVERIFY2(answer.contains("\r\nConnection: close\r\n"), answer.constData());
    QCOMPARE(bodyOf(answer), QByteArray("bad request\n"));
    // Nothing after it, not a second status line nor headers, and then the end.
    QByteArray rest;
    QVERIFY2(connection.waitForClose(rest), rest.constData());
    QVERIFY2(rest.isEmpty(), rest.constData());
    QVERIFY2(m_relay->running(), m_relay->output().constData());
}

void TestRelayHostile::keptAliveConnectionTakesOrdersThenOneRefusal()
{
    const QByteArray goodLength =
        "Content-Length: " + QByteArray::number(kGoodBody.size()) + "\r\n";
    const QByteArray order = keptAliveRequest(goodLength, kGoodBody);
    const QByteArray unreadable = keptAliveRequest("Content-Length: -1\r\n", kGoodBody);
    {
        // One after another: both orders on the one connection, then the refusal ends it.
        RawHttpConnection connection(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort);
        QVERIFY(connection.isOpen());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(connection.send(order));
            const QByteArray answer = connection.readAnswer();
            QCOMPARE(statusOf(answer), 200);
            QCOMPARE(bodyOf(answer), QByteArray("SUCCESS"));
            QVERIFY2(!answer.contains("Connection: close"), answer.constData());
        }
        QVERIFY(connection.send(unreadable));
        QCOMPARE(statusOf(connection.readAnswer()), 400);
        QByteArray rest;
        QVERIFY2(connection.waitForClose(rest), rest.constData());
        QVERIFY2(rest.isEmpty(), rest.constData());
    }
    {
        // Pipelined: the order, parked for its box, is answered first, and only then the refusal.
        RawHttpConnection connection(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort);
        QVERIFY(connection.isOpen());
        QVERIFY(connection.send(order + unreadable));
        const QByteArray answer = connection.readAnswer();
        QCOMPARE(statusOf(answer), 200);
        QCOMPARE(bodyOf(answer), QByteArray("SUCCESS"));
        QCOMPARE(statusOf(connection.readAnswer()), 400);
        QByteArray rest;
        QVERIFY2(connection.waitForClose(rest), rest.constData());
        QVERIFY2(rest.isEmpty(), rest.constData());
    }
}

void TestRelayHostile::slowDripDoesNotDelayOthers()
{
    // As many connections as one address may hold, each dripping a byte of a request now and
    // then, from the cloud's own loopback.
    QList<int> drips;
    for (int i = 0; i < kConnectionsPerIp; ++i) {
        const int fd = connectTcpIn(m_lab->cloud(), "127.0.0.1", kRelayPort);
        QVERIFY(fd >= 0);
        drips.append(fd);
    }
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        const QByteArray request = wakeRequest(kGoodBody);
        for (qsizetype i = 0; dripping && i < request.size(); ++i) {
            for (int fd : drips)
                ::send(fd, request.constData() + i, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const auto stopDripping = qScopeGuard([&] {
        dripping = false;
        dripper.join();
        for (int fd : drips)
            ::close(fd);
    });

    // One more from that address is turned away at once.
    {
        const SocketHolder extra(connectTcpIn(m_lab->cloud(), "127.0.0.1", kRelayPort));
        QVERIFY(extra.get() >= 0);
        timeval wait{2, 0};
        ::setsockopt(extra.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char ch;
        QVERIFY(::recv(extra.get(), &ch, 1, 0) <= 0);
    }
    // Meanwhile other clients' orders go through as fast as ever.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QByteArray answer = httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost,
                                                 kRelayPort, wakeRequest(kGoodBody));
        QCOMPARE(bodyOf(answer), QByteArray("SUCCESS"));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
    // However steadily they drip, their requests get only so long to arrive.
    for (int fd : drips) {
        timeval wait{kRequestTimeoutSeconds + 3, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[512];
        ssize_t read;
        while ((read = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
        }
        QVERIFY2(read == 0 || errno == ECONNRESET, m_relay->output().constData());
    }
    QVERIFY(m_relay->output().contains("a request took over"));
}

void TestRelayHostile::burstPastTheRateLimit()
{
    // From an address that has not ordered yet: the cloud's loopback.
    QList<int> statuses;
    for (int i = 0; i < kRatePerMinute + 5; ++i)
        statuses.append(statusOf(
            httpExchangeIn(m_lab->cloud(), "127.0.0.1", kRelayPort, wakeRequest(kGoodBody))));
    const qsizetype answered = statuses.count(200);
    // A token or two may come back during the burst.
    QVERIFY2(answered >= kRatePerMinute && answered <= kRatePerMinute + 2,
             qPrintable(QString::number(answered)));
    QCOMPARE(statuses.count(200) + statuses.count(429), statuses.size());
    QCOMPARE(statuses.last(), 429);
    // Other addresses are not affected.
    QCOMPARE(statusOf(httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                                     wakeRequest(kGoodBody))),
             200);
}

void TestRelayHostile::everyErrorTakesTheSameTime_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no such box") << QByteArray("sn=NOSUCH&mac=00-11-22-33-44-55")
                                 << QByteArray("ERROR");
    QTest::newRow("the box refuses the MAC at once")
        << "sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=00-11-22-33-44-77"
        << QByteArray("ERROR");
    QTest::newRow("the box carries it out")
        << "sn=" + QByteArray(RemoteRoadLab::kOtherSn) + "&mac=00-11-22-33-44-55"
        << QByteArray("SUCCESS");
}

void TestRelayHostile::everyErrorTakesTheSameTime()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, answer);
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply =
        httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort, wakeRequest(body));
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(bodyOf(reply), answer);
    // Whether a box is there can't be told from the time an ERROR takes.
    if (answer == "ERROR")
        QVERIFY2(elapsed >= RemoteRoadLab::kAckTimeoutMs - 20 &&
                     elapsed < RemoteRoadLab::kAckTimeoutMs + 1000,
                 qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < RemoteRoadLab::kAckTimeoutMs / 2, qPrintable(QString::number(elapsed)));
}

void TestRelayHostile::failedOrdersAreLimitedPerClientNetworkAndOverall()
{
    // A relay of its own, behind a proxy on the cloud's loopback, so that the clients the proxy
    // names stand for many addresses, and its budgets are not shared with other tests.
    constexpr quint16 kProxiedPort = 8090;
    const std::unique_ptr<NetnsProcess> relay = m_lab->startRelay(
        kProxiedPort, "TrustedProxies = 127.0.0.1\nFailedOrdersPerMinute = 1\n"
                      "FailedOrdersPerMinutePerNetwork = 2\nFailedOrdersPerMinuteOverall = 3\n");
    QVERIFY(relay);
    // Orders for a box that is not there, all at once, each from the client the proxy names.
    const auto guessAtOnce = [&](const QList<QByteArray>& clients) {
        QList<QByteArray> answers(clients.size());
        std::vector<std::thread> threads;
        for (qsizetype i = 0; i < clients.size(); ++i)
            threads.emplace_back([&, i] {
                QByteArray request = wakeRequest("sn=NOSUCH&mac=00-11-22-33-44-55");
                request.replace("Host: relay\r\n",
                                "Host: relay\r\nX-Forwarded-For: 10.9.9.9, " + clients[i] + "\r\n");
                answers[i] = httpExchangeIn(m_lab->cloud(), "127.0.0.1", kProxiedPort, request);
            });
        for (std::thread& thread : threads)
            thread.join();
        QMap<QByteArray, int> tally;
        for (const QByteArray& answer : std::as_const(answers))
            ++tally[statusOf(answer) == 200 ? bodyOf(answer)
                                            : QByteArray::number(statusOf(answer))];
        return tally;
    };
    using Tally = QMap<QByteArray, int>;
    // One failure a minute for each client, and guesses in flight together count. (Tokens come
    // back only every 20 s or more, far slower than these rounds.)
    QCOMPARE(guessAtOnce({"198.51.100.1", "198.51.100.1"}), (Tally{{"ERROR", 1}, {"429", 1}}));
    // Two for its /24, whichever addresses they come from.
    QCOMPARE(guessAtOnce({"198.51.100.2", "198.51.100.3"}), (Tally{{"ERROR", 1}, {"429", 1}}));
    // Three for all clients together.
    QCOMPARE(guessAtOnce({"192.0.2.7", "198.18.0.1", "203.0.113.9"}),
             (Tally{{"ERROR", 1}, {"429", 2}}));
    // The address the proxy saw is the one logged and limited, not one the client wrote.
    QVERIFY(relay->output().contains("order from 198.51.100.1"));
    QVERIFY(!relay->output().contains("10.9.9.9"));
    QCOMPARE(relay->terminate(), 0);

    // From a peer that is not a trusted proxy the header counts for nothing.
    QByteArray request = wakeRequest(kGoodBody);
    request.replace("Host: relay\r\n", "Host: relay\r\nX-Forwarded-For: 198.51.100.77\r\n");
    QCOMPARE(bodyOf(httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort, request)),
             QByteArray("SUCCESS"));
    QVERIFY(!m_relay->output().contains("198.51.100.77"));
}

void TestRelayHostile::tlsFailuresNameTheCauseAndTheFile_data()
{
    QTest::addColumn<QByteArray>("caFile");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("no such CA file")
        << QByteArray("/nonexistent/ca.pem")
        << QByteArray("broker TLS: CaFile /nonexistent/ca.pem: No such file or directory");
    // The lab's broker speaks plain MQTT: the handshake fails.
    QTest::newRow("a broker without TLS")
        << QByteArray("/etc/ssl/certs/ca-certificates.crt")
        << QByteArray("TLS (CaFile /etc/ssl/certs/ca-certificates.crt): OpenSSL Error");
}

void TestRelayHostile::tlsFailuresNameTheCauseAndTheFile()
{
    QFETCH(QByteArray, caFile);
    QFETCH(QByteArray, logged);
    const QString path =
        m_lab->writeConfig(QStringLiteral("relay-tls.conf"),
                           "[Relay]\nListen = 127.0.0.1:8091\n" +
                               m_lab->brokerSection("orbeck-relay") + "CaFile = " + caFile + "\n");
    NetnsProcess relay(m_lab->cloud(), ORBECK_RELAY_PROGRAM, {"--config", path});
    QVERIFY2(relay.waitForOutput(logged, 15'000), relay.output().constData());
}

QTEST_GUILESS_MAIN(TestRelayHostile)
#include "tst_relayhostile.moc"
