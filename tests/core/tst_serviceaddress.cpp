/*
 * Feeds tables of typed addresses, ports, curl codes and failure details to the settings and wake
 * helpers and compares the results with expected values. A slot with a _data partner runs once for
 * each row that partner adds, and the two meet only through the column names. Refused input is
 * checked together with its message, which comes back through an error argument. Where a stored
 * setting matters, a temporary store is built from text and then read through the function under
 * test.
 */
#include "core/settings/appsettings.h"
#include "core/settings/profilestore.h"
#include "core/settings/serviceaddress.h"
#include "core/strings/stringtable.h"
#include "core/wake/curlapi.h"
#include "core/wake/httpfailure.h"
#include "tempstore.h"

#include <QTest>

// Test rows pass through Qt's meta-type system, so the enum has to be known there before
// curlCodes_data and failureTexts_data can use it as a column.
Q_DECLARE_METATYPE(HttpFailureReason)

// The service address and the wake port as the window, orbeck-cli and the press read them, and
// what the user is told when the service gives no answer.
class TestServiceAddress : public QObject
{
    Q_OBJECT
private slots:
    void readsAddress_data();
    void readsAddress();
    void refusesAddress_data();
    void refusesAddress();
    void serviceHostSetting_data();
    void serviceHostSetting();
    void wakePort_data();
    void wakePort();
    void noDefaultService();
    void curlCodes_data();
    void curlCodes();
    void failureTexts_data();
    void failureTexts();
};

void TestServiceAddress::readsAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("hostPort");
    QTest::addColumn<QByteArray>("origin");
    QTest::newRow("bare host") << "relay.lan" << false << QByteArray("relay.lan")
                               << QByteArray("http://relay.lan");
    QTest::newRow("host and port") << "relay.lan:8080" << false << QByteArray("relay.lan:8080")
                                   << QByteArray("http://relay.lan:8080");
    QTest::newRow("http") << "http://relay.lan:8080" << false << QByteArray("relay.lan:8080")
                          << QByteArray("http://relay.lan:8080");
    // No port is filled in when the text has none: hostPort stays "relay.example.org", and only
    // the tls flag and the origin's scheme tell it from an http address.
    QTest::newRow("https") << "https://relay.example.org" << true << QByteArray("relay.example.org")
                           << QByteArray("https://relay.example.org");
    // The scheme is matched without regard to case, and origin() writes it in lower case.
    QTest::newRow("scheme in capitals")
        << "HTTPS://relay.lan:8443" << true << QByteArray("relay.lan:8443")
        << QByteArray("https://relay.lan:8443");
    QTest::newRow("blanks around") << "  10.0.0.5:80 " << false << QByteArray("10.0.0.5:80")
                                   << QByteArray("http://10.0.0.5:80");
    // The brackets stay in hostPort. Without them the port's colon could not be told from those
    // inside the IPv6 address.
    QTest::newRow("IPv6") << "http://[::1]:8080" << false << QByteArray("[::1]:8080")
                          << QByteArray("http://[::1]:8080");
    // A name outside ASCII is turned into its xn-- form, in hostPort as well as in the origin, so
    // neither holds raw Chinese characters.
    QTest::newRow("Chinese name") << "https://开机.example" << true
                                  << QByteArray("xn--h0t06p.example")
                                  << QByteArray("https://xn--h0t06p.example");
}

void TestServiceAddress::readsAddress()
{
    QFETCH(QString, text);
    QString error;
    const std::optional<ServiceAddress> address = parseServiceAddress(text, error);
    // A failed check leaves the slot here, which keeps the lines below from dereferencing an empty
    // optional.
    QVERIFY2(address, qPrintable(error));
    QTEST(address->tls, "tls");
    QTEST(address->hostPort, "hostPort");
    QTEST(address->origin(), "origin");
}

// Each refusal names the value, so that the user sees what was read.
void TestServiceAddress::refusesAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The expected messages come from the same string table with the value put in, so a reworded
    // text doesn't break the rows, while a refusal for the wrong reason does.
    const QString scheme = loadString(StringId::IDS_SERVICE_BAD_SCHEME);
    const QString path = loadString(StringId::IDS_SERVICE_HAS_PATH);
    const QString bad = loadString(StringId::IDS_SERVICE_BAD_ADDRESS);
    QTest::newRow("empty") << "" << loadString(StringId::IDS_SERVICE_NOT_SET);
    // Blanks are dropped before the test for emptiness, so this gives the "not set" message and
    // not the "bad address" one.
    QTest::newRow("blanks only") << "   " << loadString(StringId::IDS_SERVICE_NOT_SET);
    QTest::newRow("ftp") << "ftp://relay.lan" << scheme.arg("ftp://relay.lan");
    QTest::newRow("mqtt") << "mqtt://relay.lan:1883" << scheme.arg("mqtt://relay.lan:1883");
    QTest::newRow("path") << "http://relay.lan/pc/do_zelWakeup"
                          << path.arg("http://relay.lan/pc/do_zelWakeup");
    QTest::newRow("trailing slash") << "https://relay.lan/" << path.arg("https://relay.lan/");
    // The slash decides which message is shown: the text is refused for its path, not for "80/x"
    // being a bad port.
    QTest::newRow("path without scheme") << "relay.lan:80/x" << path.arg("relay.lan:80/x");
    QTest::newRow("query") << "relay.lan?a=1" << path.arg("relay.lan?a=1");
    QTest::newRow("user name") << "http://me@relay.lan" << bad.arg("http://me@relay.lan");
    // Ports run from 1 to 65535. This row and the next stand just outside the two ends.
    QTest::newRow("port zero") << "relay.lan:0" << bad.arg("relay.lan:0");
    QTest::newRow("port too big") << "relay.lan:65536" << bad.arg("relay.lan:65536");
    QTest::newRow("port not a number") << "relay.lan:http" << bad.arg("relay.lan:http");
    QTest::newRow("empty port") << "relay.lan:" << bad.arg("relay.lan:");
    QTest::newRow("no host") << "http://" << bad.arg("http://");
    QTest::newRow("space inside") << "relay lan" << bad.arg("relay lan");
    // Would become a header line of its own.
    QTest::newRow("line break") << "relay.lan\r\nX-Evil: 1" << bad.arg("relay.lan\r\nX-Evil: 1");
}

void TestServiceAddress::refusesAddress()
{
    QFETCH(QString, text);
    QString error;
    QVERIFY(!parseServiceAddress(text, error));
    QTEST(error, "message");
}

// The value the dialog and orbeck-cli store: empty clears the service; blanks go.
void TestServiceAddress::serviceHostSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty clears") << "" << true << "";
    QTest::newRow("blanks clear") << "  " << true << "";
    QTest::newRow("https") << " https://relay.lan:8443 " << true << "https://relay.lan:8443";
    QTest::newRow("host:port") << "relay.lan:8080" << true << "relay.lan:8080";
    // The stored column is not looked at when taken is false; the empty string only fills the row.
    QTest::newRow("path refused") << "http://relay.lan/x" << false << "";
}

void TestServiceAddress::serviceHostSetting()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QString error;
    const std::optional<QString> value = checkServiceHost(text, error);
    QCOMPARE(value.has_value(), taken);
    if (taken)
        QTEST(*value, "stored");
    else
        QVERIFY(error.contains(text));
}

void TestServiceAddress::wakePort_data()
{
    // port is what checkWakePort returns, with 0 standing for a refusal. stored is what the reader
    // makes of the same text in a settings file, where each refused value falls back to 9.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("stored");
    QTest::newRow("9") << "9" << 9 << 9;
    QTest::newRow("blanks") << " 7 " << 7 << 7;
    QTest::newRow("highest") << "65535" << 65535 << 65535;
    QTest::newRow("zero") << "0" << 0 << 9;
    QTest::newRow("too big") << "65536" << 0 << 9;
    QTest::newRow("negative") << "-1" << 0 << 9;
    QTest::newRow("word") << "nine" << 0 << 9;
    QTest::newRow("empty") << "" << 0 << 9;
}

// The check the dialog and orbeck-cli use is the one the press reads the stored value with.
void TestServiceAddress::wakePort()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    QString error;
    const std::optional<int> checked = checkWakePort(text, error);
    QCOMPARE(checked.value_or(0), port);
    if (!checked)
        QCOMPARE(error, loadString(StringId::IDS_WAKE_PORT_BAD).arg(text));
    // The text goes into the settings file unchecked, as if edited by hand. "65536" is therefore
    // refused by checkWakePort above, yet must still read as the usable port 9 here.
    TempStore temp(storeText({}, "[Settings]\nWakePort=" + text + "\n"));
    // The leading :: is needed: inside this member function a plain wakePort would name the test
    // slot and not the settings function.
    QTEST(::wakePort(temp.store()), "stored");
}

void TestServiceAddress::noDefaultService()
{
    // The store text is made without any settings of its own, so an address coming back here could
    // only be one built into the program.
    TempStore temp(storeText({}));
    QVERIFY(serviceHost(temp.store()).isEmpty());
}

void TestServiceAddress::curlCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<HttpFailureReason>("reason");
    using enum HttpFailureReason;
    // The braces turn curl's enum value into an int. Qt Test checks a streamed value's type
    // against the column's, and the column is int.
    QTest::newRow("ok") << int{CURLE_OK} << None;
    QTest::newRow("host") << int{CURLE_COULDNT_RESOLVE_HOST} << NameNotFound;
    QTest::newRow("proxy") << int{CURLE_COULDNT_RESOLVE_PROXY} << NameNotFound;
    QTest::newRow("connect") << int{CURLE_COULDNT_CONNECT} << Refused;
    QTest::newRow("timeout") << int{CURLE_OPERATION_TIMEDOUT} << TimedOut;
    QTest::newRow("handshake") << int{CURLE_SSL_CONNECT_ERROR} << Tls;
    QTest::newRow("certificate") << int{CURLE_PEER_FAILED_VERIFICATION} << Tls;
    QTest::newRow("CA file") << int{CURLE_SSL_CACERT_BADFILE} << Tls;
    // The exchange got as far as the server here, but no reason of its own exists for it, so it
    // falls under Other.
    QTest::newRow("empty reply") << int{CURLE_GOT_NOTHING} << Other;
    QTest::newRow("receive") << int{CURLE_RECV_ERROR} << Other;
}

void TestServiceAddress::curlCodes()
{
    QFETCH(int, code);
    QTEST(reasonOfCurlCode(code), "reason");
}

void TestServiceAddress::failureTexts_data()
{
    QTest::addColumn<HttpFailureReason>("reason");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QString>("text");
    using enum HttpFailureReason;
    // The detail "x" is given to show that it is left out: the expected text has no trace of it.
    // Only the Tls and Other texts carry the detail.
    QTest::newRow("name") << NameNotFound << QByteArray("x") << "找不到该主机名";
    QTest::newRow("refused") << Refused << QByteArray("x") << "连接被拒绝或无法到达";
    QTest::newRow("time-out") << TimedOut << QByteArray("x") << "等待应答超时";
    QTest::newRow("tls") << Tls << QByteArray("detail") << "TLS 安全连接失败（detail）";
    QTest::newRow("status") << HttpStatus << QByteArray() << "服务返回 HTTP 状态 503";
    QTest::newRow("other") << Other << QByteArray("detail") << "网络错误（detail）";
    // With an empty detail the brackets go too, so the user never sees an empty pair.
    QTest::newRow("other without words") << Other << QByteArray() << "网络错误";
}

void TestServiceAddress::failureTexts()
{
    QFETCH(HttpFailureReason, reason);
    QFETCH(QByteArray, detail);
    // Every row gets status 503, but only the HttpStatus row expects it in its text. The other
    // reasons must ignore the number.
    QTEST(httpFailureText({reason, 503, detail}), "text");
}

QTEST_GUILESS_MAIN(TestServiceAddress)
#include "tst_serviceaddress.moc"
