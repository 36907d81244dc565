#include "core/wake/httppostform.h"

#include "core/settings/serviceaddress.h"
#include "core/wake/curlapi.h"

#include <memory>
#include <QList>

namespace {

struct Exchange
{
    QByteArray body;
    qsizetype nMaxBody = 0;
    bool bHeadersDone = false;
    bool bTooLong = false;
};

size_t onHeaderLine(char* pData, size_t nSize, size_t nCount, void* pUser)
{
    auto* pExchange = static_cast<Exchange*>(pUser);
    const QByteArrayView line(pData, static_cast<qsizetype>(nSize * nCount));
    // A status line starts a response (an interim one may come first); the empty line ends its
    // headers.
    if (line.startsWith("HTTP/"))
        pExchange->bHeadersDone = false;
    else if (line == "\r\n" || line == "\n")
        pExchange->bHeadersDone = true;
    return nSize * nCount;
}

size_t onBodyData(char* pData, size_t nSize, size_t nCount, void* pUser)
{
    auto* pExchange = static_cast<Exchange*>(pUser);
    const qsizetype nLength = static_cast<qsizetype>(nSize * nCount);
    const qsizetype nRoom = pExchange->nMaxBody - pExchange->body.size();
    if (nLength > nRoom) {
        pExchange->bTooLong = true;
        return 0; // anything but nLength ends the transfer with an error
    }
    pExchange->body.append(pData, nLength);
    return nSize * nCount;
}

QByteArray withoutLineEnds(QByteArray text)
{
    text.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    return text;
}

struct CurlCleanup
{
    void operator()(CURL* pCurl) const { Curl()->easy_cleanup(pCurl); }
};

class HeaderList final
{
public:
    HeaderList() = default;
    ~HeaderList() { Curl()->slist_free_all(m_pList); }
    Q_DISABLE_COPY_MOVE(HeaderList)

    bool append(const QByteArray& line)
    {
        curl_slist* pList = Curl()->slist_append(m_pList, line.constData());
        if (!pList)
            return false;
        m_pList = pList;
        return true;
    }
    curl_slist* get() const { return m_pList; }

private:
    curl_slist* m_pList = nullptr;
};

} // namespace

QByteArray MakeHeaderBlock(const QByteArray& strHost, const QByteArray& strRefererPath,
                           qsizetype nBodyLength, bool bTls)
{
    QByteArray csHeaders;
    csHeaders += "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                 "application/vnd.ms-excel, application/msword, application/x-shockwave-flash, "
                 "*/*\n";
    csHeaders +=
        (bTls ? "Referer: https://" : "Referer: http://") + strHost + strRefererPath + '\n';
    csHeaders += "Accept-Language: zh-cn,en-us;q=0.5\n";
    csHeaders += "Content-Type: application/x-www-form-urlencoded\n";
    csHeaders += "Proxy-Connection: Keep-Alive\n";
    csHeaders += "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; .NET CLR 1.0.3705; "
                 ".NET CLR 1.1.4322)\n";
    csHeaders += "Host: " + strHost + '\n';
    csHeaders += "Content-Length: " + QByteArray::number(nBodyLength) + '\n';
    csHeaders += "Pragma: no-cache\n";
    csHeaders += "\r\n";
    return csHeaders;
}

bool HttpPostForm(const QByteArray& strHost, const QByteArray& strObjectPath,
                  const QByteArray& csOptionalData, const QByteArray& strRefererPath,
                  QByteArray& csResponse, const HttpLimits& limits, HttpFailure* pFailure)
{
    HttpFailure unused;
    HttpFailure& failure = pFailure ? *pFailure : unused;
    failure = {};
    const auto fail = [&failure](HttpFailureReason reason) {
        failure.reason = reason;
        return false;
    };

    QString strAddressError;
    const std::optional<ServiceAddress> service =
        ParseServiceAddress(QString::fromUtf8(strHost), &strAddressError);
    if (!service) {
        failure.detail = strAddressError.toUtf8();
        return fail(HttpFailureReason::BadAddress);
    }
    const CurlApi* const pApi = Curl();
    if (!pApi)
        return fail(HttpFailureReason::NoLibrary);

    // Each line of the block becomes one header of the request; the closing empty line is the
    // end of the header section, which libcurl writes itself. Headers named here replace
    // libcurl's own (Host, Accept, Content-Type, Content-Length, Proxy-Connection), and the empty
    // Expect keeps it from adding one.
    HeaderList headers;
    const QByteArray csHeaders =
        MakeHeaderBlock(service->hostPort, strRefererPath, csOptionalData.size(), service->bTls);
    for (const QByteArray& line : csHeaders.split('\n')) {
        if (!line.isEmpty() && line != "\r" && !headers.append(line))
            return fail(HttpFailureReason::Other);
    }
    if (!headers.append("Expect:"))
        return fail(HttpFailureReason::Other);

    // Declared after the list: the handle goes first.
    const std::unique_ptr<CURL, CurlCleanup> curl(pApi->easy_init());
    if (!curl)
        return fail(HttpFailureReason::Other);

    const QByteArray url = service->Origin() + strObjectPath;
    Exchange exchange;
    exchange.nMaxBody = limits.nMaxBody;
    char szError[CURL_ERROR_SIZE] = {};

    CURL* pCurl = curl.get();
    pApi->easy_setopt(pCurl, CURLOPT_URL, url.constData());
    // Neither the address nor a redirect may lead anywhere but to the service over HTTP(S); the
    // certificate and the host name are checked (libcurl's defaults, stated here on purpose).
    pApi->easy_setopt(pCurl, CURLOPT_PROTOCOLS_STR, "http,https");
    pApi->easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    pApi->easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    pApi->easy_setopt(pCurl, CURLOPT_ERRORBUFFER, szError);
    pApi->easy_setopt(pCurl, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
    pApi->easy_setopt(pCurl, CURLOPT_POST, 1L);
    pApi->easy_setopt(pCurl, CURLOPT_POSTFIELDS, csOptionalData.constData());
    pApi->easy_setopt(pCurl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{csOptionalData.size()});
    pApi->easy_setopt(pCurl, CURLOPT_HTTPHEADER, headers.get());
    pApi->easy_setopt(pCurl, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(limits.connectTimeout.count()));
    pApi->easy_setopt(pCurl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.exchangeTimeout.count()));
    // Runs on a worker thread: no signals for the resolver's time-out.
    pApi->easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
    pApi->easy_setopt(pCurl, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    pApi->easy_setopt(pCurl, CURLOPT_HEADERDATA, &exchange);
    pApi->easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, &onBodyData);
    pApi->easy_setopt(pCurl, CURLOPT_WRITEDATA, &exchange);

    const CURLcode result = pApi->easy_perform(pCurl);
    long nStatus = 0;
    pApi->easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &nStatus);
    failure.detail = QByteArray(szError).trimmed();
    // A body over the limit is no answer at all: its first lines must not pass for one.
    if (exchange.bTooLong)
        return fail(HttpFailureReason::TooLong);
    if (exchange.bHeadersDone && nStatus != 200) {
        failure.nStatus = nStatus;
        return fail(HttpFailureReason::HttpStatus);
    }
    if (result != CURLE_OK) {
        const HttpFailureReason reason = ReasonOfCurlCode(result);
        // Broken off while reading the body: the lines that arrived whole still count.
        if (exchange.bHeadersDone)
            csResponse = withoutLineEnds(exchange.body.first(exchange.body.lastIndexOf('\n') + 1));
        return fail(reason == HttpFailureReason::None ? HttpFailureReason::Other : reason);
    }
    if (!exchange.bHeadersDone)
        return fail(HttpFailureReason::Other);
    csResponse = withoutLineEnds(std::move(exchange.body));
    return true;
}
