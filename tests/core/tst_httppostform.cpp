/*
 * Runs httpPostForm against servers on loopback and checks both ends of the exchange: the bytes
 * that the server received, and the result, reply, failure reason and status that the caller gets.
 * Most cases start a RawHttpServer with a canned answer, post kBody to its address and compare;
 * makeHeaderBlock is also checked alone, as text. The https case needs a server with a certificate
 * of its own and starts one as a child process. The proxy variables belong to the whole process,
 * so they are cleared before the first test and again after each one.
 */
#include "core/wake/httppostform.h"
#include "netns.h"
#include "rawhttpserver.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Both types are columns of replies_data, and the type of a column has to be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(RawHttpServer::Behaviour)
Q_DECLARE_METATYPE(HttpFailureReason)

namespace {

const QByteArray kPath = "/pc/do_zelWakeup";
// 31 bytes, the number in the Content-Length lines expected below: 9 for the sn field, 1 for the &
// and 21 for the mac field.
const QByteArray kBody = "sn=ABC123&mac=01-23-45-67-89-AF";
// What the caller's reply holds before the call, to see whether it was touched.
const QByteArray kUntouched = "untouched";

// Held without a line end, because the header block ends its lines with \n and the request on the
// wire with \r\n.
const QByteArray kAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                           "application/vnd.ms-excel, application/msword, "
                           "application/x-shockwave-flash, */*";
const QByteArray kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; .NET "
                              "CLR 1.0.3705; .NET CLR 1.1.4322)";

// A TLS server on loopback whose certificate no authority signed: openssl's own test server,
// with a key and certificate made for this run.
class UntrustedTlsServer final
{
public:
    // Blocks until the server has named its port or is given up on. A failure is not reported
    // here: it leaves port() at 0, which the test has to check before it connects.
    UntrustedTlsServer()
    {
        const QString key = m_dir.filePath("key.pem");
        const QString cert = m_dir.filePath("cert.pem");
        if (QProcess::execute("openssl",
                              {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                               "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                               "-days", "1", "-keyout", key, "-out", cert}) != 0)
            return;
        // With both streams in one, the line with the port is found whichever of them it is
        // written to.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        // Port 0 lets the system choose a free one, so runs side by side don't collide; the number
        // then has to be read from the output.
        m_server.start("openssl",
                       {"s_server", "-accept", "127.0.0.1:0", "-cert", cert, "-key", key, "-www"});
        // It names the port it took once it listens.
        static const QRegularExpression accept("ACCEPT 127\\.0\\.0\\.1:(\\d+)");
        // Gathered over the reads, since the line may begin in one and go on in the next.
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        // A server that exits ends the loop early, because waitForReadyRead then returns false.
        // The elapsed time is checked between the waits and gives up on one that keeps printing
        // without naming a port.
        while (timer.elapsed() < 20'000 && m_server.waitForReadyRead(20'000)) {
            output += m_server.readAll();
            const QRegularExpressionMatch match = accept.match(QString::fromLatin1(output));
            if (match.hasMatch()) {
                m_port = match.captured(1).toUShort();
                return;
            }
        }
    }
    ~UntrustedTlsServer()
    {
        // The server would run on by itself. Waiting for its end matters too: a QProcess must not
        // be destroyed while its process still runs.
        m_server.kill();
        m_server.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(UntrustedTlsServer)

    quint16 port() const { return m_port; }

private:
    // Removes the key and certificate along with itself; as the first member it is destroyed last,
    // after the process that was given these files.
    QTemporaryDir m_dir;
    QProcess m_server;
    // Stays 0 if the certificate could not be made or the server did not start.
    quint16 m_port = 0;
};

} // namespace

// QTest calls initTestCase once before the tests and cleanup after each test function, for one
// with data after each row. A slot whose name ends in _data supplies the rows of the slot named
// before it.
class TestHttpPostForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void headerBlock();
    void headerBlockForHttps();
    void requestOnTheWire();
    void replies_data();
    void replies();
    void neverAnswered();
    void nothingListens();
    void nameNotFound();
    void untrustedCertificate();
    void refusedAddressSendsNothing_data();
    void refusedAddressSendsNothing();
    void proxyFromEnvironment_data();
    void proxyFromEnvironment();
};

void TestHttpPostForm::initTestCase()
{
    // Test traffic stays on loopback whatever proxy the machine names.
    clearProxies();
}

void TestHttpPostForm::cleanup()
{
    // proxyFromEnvironment sets its variables with qputenv, and a failed check returns from it at
    // once. Clearing here rather than at its end keeps them from the next row or test in that case
    // too.
    clearProxies();
}

void TestHttpPostForm::headerBlock()
{
    // The block has no request line. Its lines end in a bare \n, while the empty line that closes
    // it is \r\n.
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
    QCOMPARE(makeHeaderBlock("power.example", kPath, kBody.size()), expected);
}

void TestHttpPostForm::headerBlockForHttps()
{
    // The last argument changes the scheme in the Referer; the Host line keeps the port but has no
    // scheme. The \n at both ends of the texts searched for makes them match whole lines.
    const QByteArray block = makeHeaderBlock("relay.example:8443", kPath, kBody.size(), true);
    QVERIFY(block.contains("\nReferer: https://relay.example:8443/pc/do_zelWakeup\n"));
    QVERIFY(block.contains("\nHost: relay.example:8443\n"));
}

// Every header of the block once, in its order, with HTTP's line ends; libcurl writes the Host
// line right behind the request line.
void TestHttpPostForm::requestOnTheWire()
{
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS\r\n"));
    QVERIFY(server.port());
    QByteArray reply;
    QVERIFY(httpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply));
    QCOMPARE(reply, QByteArray("SUCCESS"));

    const QByteArray host = server.hostAndPort();
    // The form follows the empty line and has no line end of its own. As one string this also
    // catches a header that is added, missing or moved.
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
    // The list has one element, so a second request would fail here as well.
    QCOMPARE(server.requests(), QList<QByteArray>{expected});
}

// The column reply is what the caller's array must hold after the call, kUntouched where the call
// must leave it alone. The status stays 0 except in the two rows with an HTTP error.
void TestHttpPostForm::replies_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RawHttpServer::Behaviour>("behaviour");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<HttpFailureReason>("reason");
    QTest::addColumn<int>("status");

    using enum RawHttpServer::Behaviour;
    using enum HttpFailureReason;
    const auto reply = &RawHttpServer::reply;
    QTest::newRow("SUCCESS and a line end")
        << reply("200 OK", "SUCCESS\r\n") << Answer << true << QByteArray("SUCCESS") << None << 0;
    // The reply is the body's lines joined with nothing between them, so a word broken over two
    // lines comes back whole.
    QTest::newRow("SUC and CESS on two lines") << reply("200 OK", "SUC\r\nCESS\r\n") << Answer
                                               << true << QByteArray("SUCCESS") << None << 0;
    QTest::newRow("bare line feeds and empty lines")
        << reply("200 OK", "\nERR\n\nOR\n") << Answer << true << QByteArray("ERROR") << None << 0;
    // An empty body is still a success: the caller's array is emptied, not left as it was.
    QTest::newRow("empty body") << reply("200 OK", "") << Answer << true << QByteArray("") << None
                                << 0;
    QTest::newRow("blanks are kept") << reply("200 OK", " SUCCESS \r\n") << Answer << true
                                     << QByteArray(" SUCCESS ") << None << 0;
    // These 7 bytes have no line end. In a complete body the last line counts all the same, unlike
    // the cut line of the broken body below.
    QTest::newRow("HTTP/1.1 with a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nSUCCESS") << Answer << true
        << QByteArray("SUCCESS") << None << 0;
    // Even a body of SUCCESS must not reach the caller under an error status.
    QTest::newRow("404") << reply("404 Not Found", "SUCCESS") << Answer << false << kUntouched
                         << HttpStatus << 404;
    QTest::newRow("500") << reply("500 Internal Server Error", "ERROR") << Answer << false
                         << kUntouched << HttpStatus << 500;
    QTest::newRow("closed without an answer")
        << QByteArray() << CloseWithoutAnswer << false << kUntouched << Other << 0;
    QTest::newRow("cut off inside the headers")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-") << Answer << false << kUntouched << Other << 0;
    // Whole lines that arrived before the break count; the cut line does not.
    QTest::newRow("cut off inside the body")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nSUCC\r\nESS") << Answer
        << false << QByteArray("SUCC") << Other << 0;
    // Exactly 65536 bytes are still taken; the bound is inclusive.
    QTest::newRow("body of 64 KiB") << reply("200 OK", QByteArray(64 * 1024, 'x')) << Answer << true
                                    << QByteArray(64 * 1024, 'x') << None << 0;
    // 9 bytes more than the bound. The whole line SUCCESS at the front is not handed over, whereas
    // a body that breaks off keeps its whole lines.
    QTest::newRow("body over 64 KiB") << reply("200 OK", "SUCCESS\r\n" + QByteArray(64 * 1024, 'x'))
                                      << Answer << false << kUntouched << TooLong << 0;
}

void TestHttpPostForm::replies()
{
    QFETCH(QByteArray, answer);
    QFETCH(RawHttpServer::Behaviour, behaviour);
    RawHttpServer server(answer, behaviour);
    QVERIFY(server.port());

    QByteArray reply = kUntouched;
    HttpFailure failure;
    QTEST(httpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply, {}, &failure), "result");
    QTEST(reply, "reply");
    QTEST(failure.reason, "reason");
    QTEST(static_cast<int>(failure.status), "status");
    // The failing rows, too, must send the form once; a retry after a closed or cut-off connection
    // would show as 2.
    QCOMPARE(server.requests().size(), 1);
}

// A server that takes the request and stays silent holds the caller no longer than the bound.
void TestHttpPostForm::neverAnswered()
{
    RawHttpServer server({}, RawHttpServer::Behaviour::NeverAnswer);
    QVERIFY(server.port());
    HttpLimits limits;
    // Only this limit is shortened, to keep the test quick; the others keep their defaults.
    limits.exchangeTimeout = std::chrono::milliseconds(300);

    QElapsedTimer timer;
    timer.start();
    QByteArray reply = kUntouched;
    HttpFailure failure;
    QVERIFY(!httpPostForm(server.hostAndPort(), kPath, kBody, kPath, reply, limits, &failure));
    // Far wider than the 300 ms, so that a slow machine doesn't fail the test; it only has to tell
    // a bounded wait from an endless one.
    QVERIFY2(timer.elapsed() < 10'000, "the exchange was not bounded");
    QCOMPARE(reply, kUntouched);
    QCOMPARE(failure.reason, HttpFailureReason::TimedOut);
    // The server did get the form: TimedOut tells the caller that no answer came, not that nothing
    // was sent.
    QCOMPARE(server.requests().size(), 1);
}

void TestHttpPostForm::nothingListens()
{
    // On loopback a connection to a port without a listener is refused at once, which keeps this
    // case apart from TimedOut.
    const quint16 port = RawHttpServer::deadPort();
    QVERIFY(port);
    QByteArray reply = kUntouched;
    HttpFailure failure;
    QVERIFY(!httpPostForm("http://127.0.0.1:" + QByteArray::number(port), kPath, kBody, kPath,
                          reply, {}, &failure));
    QCOMPARE(reply, kUntouched);
    QCOMPARE(failure.reason, HttpFailureReason::Refused);
}

// Looked up inside a namespace of the test's own that has only loopback: whatever resolver the
// machine names, the question can't leave it.
void TestHttpPostForm::nameNotFound()
{
    // The process id in the name keeps test runs side by side out of each other's namespaces.
    const NetnsGroup group(QStringLiteral("httpname%1").arg(::getpid()), {"lone"});
    QVERIFY2(group.error().isEmpty(), qPrintable(group.error()));
    QByteArray reply = kUntouched;
    HttpFailure failure;
    // Starts as true, so that the check below passes only if the call ran and failed.
    bool answered = true;
    // The lambda only stores the result: a QVERIFY inside it would return from the lambda and let
    // the test go on.
    QVERIFY(runInNetns(group.name("lone"), [&] {
        answered =
            httpPostForm("no-such-service.invalid", kPath, kBody, kPath, reply, {}, &failure);
    }));
    QVERIFY(!answered);
    QCOMPARE(failure.reason, HttpFailureReason::NameNotFound);
    QCOMPARE(reply, kUntouched);
}

// https checks the certificate: one that no trusted authority signed is refused before the form
// goes out.
void TestHttpPostForm::untrustedCertificate()
{
    const UntrustedTlsServer server;
    QVERIFY2(server.port(), "openssl's test server did not start");
    QByteArray reply = kUntouched;
    HttpFailure failure;
    QVERIFY(!httpPostForm("https://127.0.0.1:" + QByteArray::number(server.port()), kPath, kBody,
                          kPath, reply, {}, &failure));
    QCOMPARE(failure.reason, HttpFailureReason::Tls);
    // The wording is left open; there only has to be some.
    QVERIFY(!failure.detail.isEmpty());
    QCOMPARE(reply, kUntouched);
}

// An address the setting would refuse never reaches the network.
void TestHttpPostForm::refusedAddressSendsNothing_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("tail");
    QTest::newRow("another scheme") << "ftp://"
                                    << "";
    QTest::newRow("a path") << "http://"
                            << "/pc";
    // In the header block a line break would end the Host line early and make the rest of the
    // address a header of its own.
    QTest::newRow("a line break") << ""
                                  << "\r\nX-Evil: 1";
}

void TestHttpPostForm::refusedAddressSendsNothing()
{
    QFETCH(QString, scheme);
    QFETCH(QString, tail);
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS"));
    QVERIFY(server.port());
    QByteArray reply = kUntouched;
    HttpFailure failure;
    // The host and port are those of a live server, so a request that went out in spite of the bad
    // scheme or tail could be seen there.
    const QByteArray address = scheme.toLatin1() + server.hostAndPort() + tail.toLatin1();
    QVERIFY(!httpPostForm(address, kPath, kBody, kPath, reply, {}, &failure));
    QCOMPARE(failure.reason, HttpFailureReason::BadAddress);
    QVERIFY(!failure.detail.isEmpty());
    // Gives such a request time to arrive; without the wait, an empty list could just mean that it
    // was looked at too early.
    QTest::qWait(100);
    QVERIFY(server.requests().isEmpty());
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
    RawHttpServer server(RawHttpServer::reply("200 OK", "SUCCESS\r\n"));
    QVERIFY(server.port());
    QByteArray host;
    if (viaProxy) {
        // Here the server plays the proxy: the request for the other host has to arrive at it.
        qputenv("http_proxy", "http://" + server.hostAndPort());
        host = "power.example.invalid"; // never resolved: the proxy gets the whole address
    } else {
        // The proxy named is a dead port, so the call can only succeed if no_proxy is obeyed and
        // the server is reached directly.
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(RawHttpServer::deadPort()));
        qputenv("no_proxy", "127.0.0.1");
        host = server.hostAndPort();
    }

    QByteArray reply;
    QVERIFY(httpPostForm(host, kPath, kBody, kPath, reply));
    QCOMPARE(reply, QByteArray("SUCCESS"));
    const QList<QByteArray> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const QByteArray requestLine = requests[0].left(requests[0].indexOf("\r\n"));
    QCOMPARE(requestLine, viaProxy ? "POST http://" + host + kPath + " HTTP/1.0"
                                   : "POST " + kPath + " HTTP/1.0");
    // libcurl can write both of these lines itself, Proxy-Connection when it talks to a proxy, and
    // the header block names them too; neither may go out twice.
    QCOMPARE(requests[0].count("Proxy-Connection:"), 1);
    QCOMPARE(requests[0].count("Host:"), 1);
}

QTEST_GUILESS_MAIN(TestHttpPostForm)
#include "tst_httppostform.moc"
