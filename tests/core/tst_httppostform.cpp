#include "core/wake/httppostform.h"
#include "rawhttpserver.h"

#include <QElapsedTimer>
#include <QTest>

Q_DECLARE_METATYPE(RawHttpServer::Behaviour)

namespace {

const QByteArray kPath = "/pc/do_zelWakeup";
const QByteArray kBody = "sn=ABC123&mac=01-23-45-67-89-AF";
// What the caller's reply holds before the call, to see whether it was touched.
const QByteArray kUntouched = "untouched";

const QByteArray kAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                           "application/vnd.ms-excel, application/msword, "
                           "application/x-shockwave-flash, */*";
const QByteArray kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; .NET "
                              "CLR 1.0.3705; .NET CLR 1.1.4322)";

} // namespace

class TestHttpPostForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void headerBlock();
    void requestOnTheWire();
    void replies_data();
    void replies();
    void neverAnswered();
    void nothingListens();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
};

void TestHttpPostForm::initTestCase()
{
    // Test traffic stays on loopback whatever proxy the machine names.
    ClearProxies();
}

void TestHttpPostForm::cleanup()
{
    ClearProxies();
}

void TestHttpPostForm::headerBlock()
{
    const QByteArray expected = kAccept + "\n" +
                                "Referer: http://power.example/pc/do_zelWakeup\n"
                                "Accept-Language: zh-cn,en-us;q=0.5\n"
                                "Content-Type: application/x-www-form-urlencoded\n"
                                "Proxy-Connection: Keep-Alive\n" +
                                kUserAgent + "\n" +
                                "Host: power.example\n"
                                "Content-Length: 31\n"
                                "Pragma: no-cache\n"
                                "\r\n";
    QCOMPARE(MakeHeaderBlock("power.example", kPath, kBody.size()), expected);
}

// Every header of the block once, in its order, with HTTP's line ends; libcurl writes the Host
// line right behind the request line.
void TestHttpPostForm::requestOnTheWire()
{
    RawHttpServer server(RawHttpServer::Reply("200 OK", "SUCCESS\r\n"));
    QVERIFY(server.port());
    QByteArray reply;
    QVERIFY(HttpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply));
    QCOMPARE(reply, QByteArray("SUCCESS"));

    const QByteArray host = server.hostAndPort();
    const QByteArray expected = "POST /pc/do_zelWakeup HTTP/1.0\r\n"
                                "Host: " +
                                host + "\r\n" + kAccept + "\r\n" + "Referer: http://" + host +
                                "/pc/do_zelWakeup\r\n"
                                "Accept-Language: zh-cn,en-us;q=0.5\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n"
                                "Proxy-Connection: Keep-Alive\r\n" +
                                kUserAgent + "\r\n" +
                                "Content-Length: 31\r\n"
                                "Pragma: no-cache\r\n"
                                "\r\n" +
                                kBody;
    QCOMPARE(server.requests(), QList<QByteArray>{expected});
}

void TestHttpPostForm::replies_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("reply");

    using enum RawHttpServer::Behaviour;
    const auto reply = &RawHttpServer::Reply;
    QTest::newRow("SUCCESS and a line end")
        << reply("200 OK", "SUCCESS\r\n") << Answer << true << QByteArray("SUCCESS");
    QTest::newRow("SUC and CESS on two lines")
        << reply("200 OK", "SUC\r\nCESS\r\n") << Answer << true << QByteArray("SUCCESS");
    QTest::newRow("bare line feeds and empty lines")
        << reply("200 OK", "\nERR\n\nOR\n") << Answer << true << QByteArray("ERROR");
    QTest::newRow("empty body") << reply("200 OK", "") << Answer << true << QByteArray("");
    QTest::newRow("blanks are kept")
        << reply("200 OK", " SUCCESS \r\n") << Answer << true << QByteArray(" SUCCESS ");
    QTest::newRow("HTTP/1.1 with a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nSUCCESS") << Answer << true
        << QByteArray("SUCCESS");
    QTest::newRow("404") << reply("404 Not Found", "SUCCESS") << Answer << false << kUntouched;
    QTest::newRow("500") << reply("500 Internal Server Error", "ERROR") << Answer << false
                         << kUntouched;
    QTest::newRow("closed without an answer")
        << QByteArray() << CloseWithoutAnswer << false << kUntouched;
    QTest::newRow("cut off inside the headers")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-") << Answer << false << kUntouched;
    // Whole lines that arrived before the break count; the cut line does not.
    QTest::newRow("cut off inside the body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nSUCC\r\nESS") << Answer
        << false << QByteArray("SUCC");
    QTest::newRow("body of 64 KiB") << reply("200 OK", QByteArray(64 * 1024, 'x')) << Answer << true
                                    << QByteArray(64 * 1024, 'x');
    QTest::newRow("body over 64 KiB") << reply("200 OK", "SUCCESS\r\n" + QByteArray(64 * 1024, 'x'))
                                      << Answer << false << kUntouched;
}

void TestHttpPostForm::replies()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());

    QByteArray reply = kUntouched;
    QTEST(HttpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply), "result");
    QTEST(reply, "reply");
    QCOMPARE(server.requests().size(), 1);
}

// A server that takes the request and stays silent holds the caller no longer than the bound.
void TestHttpPostForm::neverAnswered()
{
    RawHttpServer server({}, RawHttpServer::Behaviour::NeverAnswer);
    QVERIFY(server.port());
    HttpLimits limits;
    limits.exchangeTimeout = std::chrono::milliseconds(300);

    QElapsedTimer timer;
    timer.start();
    QByteArray reply = kUntouched;
    QVERIFY(!HttpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply, limits));
    QVERIFY2(timer.elapsed() < 10'000, "the exchange was not bounded");
    QCOMPARE(reply, kUntouched);
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpPostForm::nothingListens()
{
    const quint16 nPort = RawHttpServer::DeadPort();
    QVERIFY(nPort);
    QByteArray reply = kUntouched;
    QVERIFY(!HttpPostForm("127.0.0.1:" + QByteArray::number(nPort), kPath, kBody, kPath, reply));
    QCOMPARE(reply, kUntouched);
}

// Proxies come from the environment; both proxy and server are on loopback.
void TestHttpPostForm::proxyFromEnvironment_data()
{
    QTest::addColumn<bool>("viaProxy");
    QTest::newRow("http_proxy is used") << true;
    QTest::newRow("no_proxy bypasses it") << false;
}

void TestHttpPostForm::proxyFromEnvironment()
{
    QFETCH(bool, viaProxy);
    RawHttpServer server(RawHttpServer::Reply("200 OK", "SUCCESS\r\n"));
    QVERIFY(server.port());
    QByteArray host;
    if (viaProxy) {
        qputenv("http_proxy", "http://" + server.hostAndPort());
        host = "power.example.invalid"; // never resolved: the proxy gets the whole address
    } else {
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(RawHttpServer::DeadPort()));
        qputenv("no_proxy", "127.0.0.1");
        host = server.hostAndPort();
    }

    QByteArray reply;
    QVERIFY(HttpPostForm(host, kPath, kBody, kPath, reply));
    QCOMPARE(reply, QByteArray("SUCCESS"));
    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray requestLine = requests[0].left(requests[0].indexOf("\r\n"));
    QCOMPARE(requestLine, viaProxy ? "POST http://" + host + kPath + " HTTP/1.0"
                                   : "POST " + kPath + " HTTP/1.0");
    QCOMPARE(requests[0].count("Proxy-Connection:"), 1);
    QCOMPARE(requests[0].count("Host:"), 1);
}

QTEST_GUILESS_MAIN(TestHttpPostForm)
#include "tst_httppostform.moc"
