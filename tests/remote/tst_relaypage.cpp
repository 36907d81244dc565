#include "core/list/macaddress.h"
#include "magicpackets.h"
#include "packetwatch.h"
#include "rawhttpclient.h"
#include "remoteroadlab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The relay's page for phones (WebPage = true), served in "cloud" and fetched from "home": what
// each file is sent with, that it is whole and small and loads nothing from elsewhere, and, in a
// real browser, the whole road from a press to the PC's packet and the status after it.
class TestRelayPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void filesAndHeaders_data();
    void filesAndHeaders();
    void revalidatedByItsEtag_data();
    void revalidatedByItsEtag();
    void otherMethodsRefused_data();
    void otherMethodsRefused();
    void filesShareOneKeptAliveConnection();
    void unreadableLengthStillGetsOneAnswer();
    void wholePageIsSmallAndSelfContained();
    void pagePassesTidy();
    void offUnlessSwitchedOn();
    void overTlsOfItsOwnWithHsts();
    void phoneWakesThePcThroughTheBrowser();

private:
    QByteArray get(const QByteArray& path, const QByteArray& extraLines = {},
                   const QByteArray& method = "GET");
    bool setPcAddress(bool present);

    std::unique_ptr<RemoteRoadLab> m_lab;
    std::unique_ptr<NetnsProcess> m_relay;
    std::unique_ptr<NetnsProcess> m_box;
    QByteArray m_pcMac;
};

static constexpr quint16 kRelayPort = 8095;
static constexpr quint16 kPlainRelayPort = 8096;
static constexpr quint16 kTlsRelayPort = 8097;
static const QByteArray kPageFiles[] = {"/",          "/strings.js", "/app.js",
                                        "/style.css", "/icon.svg",   "/manifest.webmanifest"};

/// A header's value in a raw answer; empty when it has none.
static QByteArray headerOf(const QByteArray& answer, const QByteArray& name)
{
    const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray TestRelayPage::get(const QByteArray& path, const QByteArray& extraLines,
                              const QByteArray& method)
{
    return httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort,
                          method + " " + path +
                              " HTTP/1.1\r\nHost: relay\r\nConnection: close\r\n" + extraLines +
                              "\r\n");
}

bool TestRelayPage::setPcAddress(bool present)
{
    return QProcess::execute("ip", {"-n", m_lab->pc(), "addr", present ? "add" : "del",
                                    QString(RemoteRoadLab::kPcAddress) + "/24", "dev", "rp0"}) == 0;
}

void TestRelayPage::initTestCase()
{
    ORBECK_REMOTE_ROAD_LAB(m_lab);
    const std::optional<MacAddress> pcMac = NetnsPair::hardwareAddress(m_lab->pc(), "rp0");
    QVERIFY(pcMac);
    m_pcMac = formatMacAddress(*pcMac).toLatin1();
    QVERIFY((m_relay = m_lab->startRelay(kRelayPort, "WebPage = true\n")));
    QVERIFY((m_box = m_lab->startBox(RemoteRoadLab::kBoxSn, "AllowedMacs = " + m_pcMac + "\n")));
}

void TestRelayPage::cleanupTestCase()
{
    for (std::unique_ptr<NetnsProcess>* process : {&m_box, &m_relay}) {
        if (*process && (*process)->running())
            QCOMPARE((*process)->terminate(), 0);
    }
    m_box.reset();
    m_relay.reset();
    m_lab.reset();
}

void TestRelayPage::filesAndHeaders_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("startsWith");
    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray js = "text/javascript; charset=utf-8";
    QTest::newRow("/") << QByteArray("/") << html << QByteArray("<!DOCTYPE html>");
    QTest::newRow("/index.html") << QByteArray("/index.html") << html
                                 << QByteArray("<!DOCTYPE html>");
    QTest::newRow("/strings.js") << QByteArray("/strings.js") << js << QByteArray("//");
    QTest::newRow("/app.js") << QByteArray("/app.js") << js << QByteArray("'use strict';");
    QTest::newRow("/style.css") << QByteArray("/style.css") << QByteArray("text/css; charset=utf-8")
                                << QByteArray("/*");
    QTest::newRow("/icon.svg") << QByteArray("/icon.svg") << QByteArray("image/svg+xml")
                               << QByteArray("<svg");
    QTest::newRow("/manifest.webmanifest")
        << QByteArray("/manifest.webmanifest") << QByteArray("application/manifest+json")
        << QByteArray("{");
}

// Only the page's own scripts and styles run, nothing frames it, no referrer leaves it, and the
// browser revalidates each file by its ETag. The relay speaks plain HTTP itself: no HSTS, which
// the TLS proxy in front of it sends.
void TestRelayPage::filesAndHeaders()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, startsWith);
    const QByteArray answer = get(path);
    QCOMPARE(statusOf(answer), 200);
    QCOMPARE(headerOf(answer, "Content-Type"), contentType);
    QVERIFY2(bodyOf(answer).startsWith(startsWith), answer.left(600).constData());
    const QByteArray policy = headerOf(answer, "Content-Security-Policy");
    QVERIFY2(policy.startsWith("default-src 'none';"), policy.constData());
    QVERIFY(policy.contains("script-src 'self';"));
    QVERIFY(policy.contains("style-src 'self';"));
    QVERIFY(policy.contains("frame-ancestors 'none'"));
    QVERIFY(!policy.contains("unsafe"));
    QCOMPARE(headerOf(answer, "X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(headerOf(answer, "Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(headerOf(answer, "Cache-Control"), QByteArray("no-cache"));
    QVERIFY(QRegularExpression("^\"[0-9a-f]{20}\"$")
                .match(QString::fromLatin1(headerOf(answer, "ETag")))
                .hasMatch());
    QVERIFY(headerOf(answer, "Strict-Transport-Security").isEmpty());
}

void TestRelayPage::revalidatedByItsEtag_data()
{
    QTest::addColumn<QByteArray>("path");
    for (const QByteArray& path : kPageFiles)
        QTest::newRow(path.constData()) << path;
}

// A browser that has the file gets 304 and no body; one with another version gets it whole; HEAD
// gets the headers alone.
void TestRelayPage::revalidatedByItsEtag()
{
    QFETCH(QByteArray, path);
    const QByteArray full = get(path);
    const QByteArray etag = headerOf(full, "ETag");
    QVERIFY(!etag.isEmpty());
    const QByteArray same = get(path, "If-None-Match: \"0000\", " + etag + "\r\n");
    QCOMPARE(statusOf(same), 304);
    QVERIFY(bodyOf(same).isEmpty());
    QCOMPARE(headerOf(same, "ETag"), etag);
    QVERIFY(!headerOf(same, "Content-Security-Policy").isEmpty());
    const QByteArray other = get(path, "If-None-Match: \"00000000000000000000\"\r\n");
    QCOMPARE(statusOf(other), 200);
    QCOMPARE(bodyOf(other), bodyOf(full));
    const QByteArray head = get(path, {}, "HEAD");
    QCOMPARE(statusOf(head), 200);
    QVERIFY(bodyOf(head).isEmpty());
    QCOMPARE(headerOf(head, "Content-Length").toInt(), bodyOf(full).size());
}

void TestRelayPage::otherMethodsRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::newRow("POST /") << QByteArray("POST / HTTP/1.1\r\nHost: r\r\nConnection: close\r\n"
                                          "Content-Length: 3\r\n\r\na=b")
                            << 405 << QByteArray("GET, HEAD");
    QTest::newRow("DELETE /app.js")
        << QByteArray("DELETE /app.js HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n") << 405
        << QByteArray("GET, HEAD");
    // The orders' path stays as it was.
    QTest::newRow("GET on the orders' path")
        << QByteArray("GET /pc/do_zelWakeup HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n")
        << 405 << QByteArray("POST");
    QTest::newRow("a file that is not the page's")
        << QByteArray("GET /../etc/passwd HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n") << 404
        << QByteArray();
    QTest::newRow("a query after the path")
        << QByteArray("GET /app.js?x HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n") << 200
        << QByteArray();
}

void TestRelayPage::otherMethodsRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    const QByteArray answer =
        httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort, request);
    QCOMPARE(statusOf(answer), status);
    QCOMPARE(answer.count("HTTP/1."), 1);
    QCOMPARE(headerOf(answer, "Allow"), allow);
}

// A browser fetches the page's files one after another on one connection.
void TestRelayPage::filesShareOneKeptAliveConnection()
{
    RawHttpConnection connection(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort);
    QVERIFY(connection.isOpen());
    for (const QByteArray& path : kPageFiles) {
        QVERIFY(connection.send("GET " + path + " HTTP/1.1\r\nHost: relay\r\n\r\n"));
        const QByteArray answer = connection.readAnswer();
        QCOMPARE(statusOf(answer), 200);
        QVERIFY2(!answer.contains("Connection: close"), answer.left(400).constData());
        QCOMPARE(bodyOf(answer).size(), headerOf(answer, "Content-Length").toInt());
    }
}

// The library refuses a length it can't read before the page is asked; the relay's own single
// 400 still answers it, on a kept-alive connection as on the orders' path.
void TestRelayPage::unreadableLengthStillGetsOneAnswer()
{
    RawHttpConnection connection(m_lab->home(), RemoteRoadLab::kRelayHost, kRelayPort);
    QVERIFY(connection.isOpen());
    QVERIFY(connection.send("GET / HTTP/1.1\r\nHost: relay\r\n\r\n"));
    QCOMPARE(statusOf(connection.readAnswer()), 200);
    QVERIFY(connection.send("GET / HTTP/1.1\r\nHost: relay\r\nContent-Length: -1\r\n\r\n"));
    const QByteArray answer = connection.readAnswer();
    QCOMPARE(statusOf(answer), 400);
    QCOMPARE(bodyOf(answer), QByteArray("bad request\n"));
    QByteArray rest;
    QVERIFY2(connection.waitForClose(rest), rest.constData());
    QVERIFY2(rest.isEmpty(), rest.constData());
    QVERIFY2(m_relay->running(), m_relay->output().constData());
}

// Under 40 KB with its script, style, texts, manifest and icon; everything it refers to is served
// here, and nothing names another host (the SVG's namespace is a name, not a fetch).
void TestRelayPage::wholePageIsSmallAndSelfContained()
{
    qsizetype total = 0;
    for (const QByteArray& path : kPageFiles) {
        const QByteArray body = bodyOf(get(path));
        QVERIFY(!body.isEmpty());
        total += body.size();
        const QByteArray scrubbed = QByteArray(body).replace("http://www.w3.org/2000/svg", "");
        QVERIFY2(!scrubbed.contains("http://") && !scrubbed.contains("https://") &&
                     !scrubbed.contains("url("),
                 path.constData());
    }
    qInfo("the page weighs %lld bytes", qint64(total));
    QVERIFY2(total < 40 * 1024, QByteArray::number(total));

    const QString html = QString::fromUtf8(bodyOf(get("/")));
    const QString manifest = QString::fromUtf8(bodyOf(get("/manifest.webmanifest")));
    QStringList referred;
    for (const QRegularExpressionMatch& match :
         QRegularExpression(R"((?:href|src)="([^"]+)\")").globalMatch(html))
        referred << match.captured(1);
    for (const QRegularExpressionMatch& match :
         QRegularExpression(R"("src": "([^"]+)\")").globalMatch(manifest))
        referred << match.captured(1);
    // The manifest, the icon (twice), the style, the texts, the script.
    QCOMPARE(referred.size(), 7);
    for (const QString& file : std::as_const(referred))
        QVERIFY2(statusOf(get("/" + file.toLatin1())) == 200, qPrintable(file));
}

// Debian's tidy, strict about tags and attributes, finds nothing to say about the page as served.
void TestRelayPage::pagePassesTidy()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile page(dir.filePath("index.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(bodyOf(get("/")));
    page.close();
    QProcess tidy;
    tidy.start("tidy", {"-q", "-e", "--strict-tags-attributes", "yes", page.fileName()});
    QVERIFY2(tidy.waitForFinished(30'000), "tidy did not run: install Debian's tidy");
    const QByteArray said = tidy.readAllStandardError() + tidy.readAllStandardOutput();
    QVERIFY2(tidy.exitCode() == 0 && said.isEmpty(), said.constData());
}

// A relay without the setting answers the page's paths as any other: 404.
void TestRelayPage::offUnlessSwitchedOn()
{
    const std::unique_ptr<NetnsProcess> plain = m_lab->startRelay(kPlainRelayPort);
    QVERIFY(plain);
    for (const QByteArray& path : kPageFiles) {
        const QByteArray answer =
            httpExchangeIn(m_lab->home(), RemoteRoadLab::kRelayHost, kPlainRelayPort,
                           "GET " + path + " HTTP/1.1\r\nHost: r\r\nConnection: close\r\n\r\n");
        QCOMPARE(statusOf(answer), 404);
    }
    QCOMPARE(plain->terminate(), 0);
}

/// curl run in a namespace: what it wrote (with -D -, the headers first) and its exit code.
static std::pair<QByteArray, int> curlIn(const QString& netns, const QStringList& arguments)
{
    QProcess curl;
    curl.setProcessChannelMode(QProcess::MergedChannels);
    curl.start("ip",
               QStringList{"netns", "exec", netns, "curl", "-sS", "--max-time", "10"} + arguments);
    if (!curl.waitForFinished(30'000))
        return {"curl did not finish", -1};
    return {curl.readAll(), curl.exitCode()};
}

// With CertFile and KeyFile the relay speaks HTTPS itself: the page comes with HSTS, orders work
// as before, and a request the library refuses early is shut, not answered in plain text inside
// the TLS session.
void TestRelayPage::overTlsOfItsOwnWithHsts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QCOMPARE(
        QProcess::execute(
            "openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=relay", "-addext",
                        QStringLiteral("subjectAltName=IP:%1").arg(RemoteRoadLab::kRelayHost),
                        "-keyout", key, "-out", cert}),
        0);
    const std::unique_ptr<NetnsProcess> relay =
        m_lab->startRelay(kTlsRelayPort, "WebPage = true\nCertFile = " + cert.toUtf8() +
                                             "\nKeyFile = " + key.toUtf8() + "\n");
    QVERIFY(relay);
    const QString base =
        QStringLiteral("https://%1:%2").arg(RemoteRoadLab::kRelayHost).arg(kTlsRelayPort);

    const auto [page, pageExit] =
        curlIn(m_lab->home(), {"--cacert", cert, "-D", "-", "-o", "/dev/null", base + "/"});
    QVERIFY2(pageExit == 0, page.constData());
    QCOMPARE(statusOf(page), 200);
    QCOMPARE(headerOf(page, "Strict-Transport-Security"), QByteArray("max-age=31536000"));

    const auto [order, orderExit] =
        curlIn(m_lab->home(), {"--cacert", cert, "--data",
                               "sn=" + QByteArray(RemoteRoadLab::kBoxSn) + "&mac=" + m_pcMac,
                               base + "/pc/do_zelWakeup"});
    QVERIFY2(orderExit == 0, order.constData());
    QCOMPARE(order, QByteArray("SUCCESS"));

    const auto [refused, refusedExit] = curlIn(
        m_lab->home(), {"--cacert", cert, "-D", "-", "-H", "Content-Length: -1", base + "/"});
    // curl: "empty reply from server", and no status line at all.
    QCOMPARE(refusedExit, 52);
    QVERIFY2(!refused.contains("HTTP/1."), refused.constData());
    QVERIFY2(relay->running(), relay->output().constData());
    QCOMPARE(statusOf(curlIn(m_lab->home(),
                             {"--cacert", cert, "-D", "-", "-o", "/dev/null", base + "/app.js"})
                          .first),
             200);
    QCOMPARE(relay->terminate(), 0);
}

// Headless Chromium at a phone's size in "home": add the computer, press 开机, and the PC sees its
// magic packet (tshark) and comes up, which the page then shows; the list survives a reload and
// goes out and back in as XML. Screenshots go to ORBECK_PAGE_SHOTS when set (docs/ to renew the
// README's), else into a folder of the test's own.
void TestRelayPage::phoneWakesThePcThroughTheBrowser()
{
    QVERIFY(setPcAddress(false));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString shots = qEnvironmentVariableIsSet("ORBECK_PAGE_SHOTS")
                              ? QDir(qEnvironmentVariable("ORBECK_PAGE_SHOTS")).absolutePath()
                              : work.path();

    // A PC that wakes: its address comes back once its magic packet arrives.
    std::atomic<bool> woken{false};
    const std::unique_ptr<PacketWatch> pc = PacketWatch::openIn(m_lab->pc(), "rp0");
    QVERIFY(pc);
    const QByteArray magic = expectedMagicPacket(QByteArray(m_pcMac).replace("-", ""));
    pc->onFrame([&](const QByteArray& frame) {
        if (frame.contains(magic) && !woken.exchange(true))
            setPcAddress(true);
    });
    NetnsProcess tshark(m_lab->pc(), "tshark",
                        {"-i", "rp0", "-n", "-l", "-c", "1", "-a", "duration:170", "-f",
                         QStringLiteral("udp port %1").arg(RemoteRoadLab::kWakePort)});
    QVERIFY2(tshark.waitForOutput("Capturing on", 30'000), tshark.output().constData());

    const QString url =
        QStringLiteral("http://%1:%2/").arg(RemoteRoadLab::kRelayHost).arg(kRelayPort);
    NetnsProcess browser(m_lab->home(), "/usr/bin/python3",
                         {QStringLiteral(ORBECK_SOURCE_DIR "/tests/remote/page_browser.py"), url,
                          QString::fromLatin1(m_pcMac), RemoteRoadLab::kBoxSn, shots, work.path()});
    const bool finished = browser.waitForOutput("PAGE OK", 240'000);
    QVERIFY2(finished, browser.output().constData());
    qInfo("%s", browser.output().constData());
    QVERIFY(woken);
    QVERIFY2(tshark.waitForOutput("WOL", 10'000), tshark.output().constData());
    QVERIFY2(tshark.output().contains(QByteArray(m_pcMac).replace('-', ':').toLower()),
             tshark.output().constData());
}

QTEST_GUILESS_MAIN(TestRelayPage)
#include "tst_relaypage.moc"
