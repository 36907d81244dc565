#include "core/wake/httppostform.h"

#include "core/settings/serviceaddress.h"
#include "core/wake/curlapi.h"

#include <memory>
#include <QList>

namespace {

struct Exchange
{
    QByteArray body;
    qsizetype maxBody = 0;
    bool headersDone = false;
    bool tooLong = false;
};

size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const QByteArrayView line(data, static_cast<qsizetype>(size * count));
    // A status line starts a response (an interim one may come first); the empty line ends its
    // headers.
    if (line.startsWith("HTTP/"))
        exchange->headersDone = false;
    else if (line == "\r\n" || line == "\n")
        exchange->headersDone = true;
    return size * count;
}

size_t onBodyData(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const qsizetype length = static_cast<qsizetype>(size * count);
    const qsizetype room = exchange->maxBody - exchange->body.size();
    if (length > room) {
        exchange->tooLong = true;
        return 0; // anything but length ends the transfer with an error
    }
    exchange->body.append(data, length);
    return size * count;
}

// libcurl calls it often while the exchange lasts; anything but 0 ends the exchange.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* proceed = static_cast<const std::function<bool()>*>(user);
    return (*proceed)() ? 0 : 1;
}

QByteArray withoutLineEnds(QByteArray text)
{
    text.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });
    return text;
}

struct CurlCleanup
{
    void operator()(CURL* handle) const { curlApi()->easy_cleanup(handle); }
};

class HeaderList final
{
public:
    HeaderList() = default;
    ~HeaderList() { curlApi()->slist_free_all(m_list); }
    Q_DISABLE_COPY_MOVE(HeaderList)

    bool append(const QByteArray& line)
    {
        curl_slist* list = curlApi()->slist_append(m_list, line.constData());
        if (!list)
            return false;
        m_list = list;
        return true;
    }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace

QByteArray makeHeaderBlock(const QByteArray& host, const QByteArray& refererPath,
                           qsizetype bodyLength, bool tls)
{
    QByteArray requestHeaders;
    requestHeaders +=
        "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
        "application/vnd.ms-excel, application/msword, application/x-shockwave-flash, "
        "*/*\n";
    requestHeaders += (tls ? "Referer: https://" : "Referer: http://") + host + refererPath + '\n';
    requestHeaders += "Accept-Language: zh-cn,en-us;q=0.5\n";
    requestHeaders += "Content-Type: application/x-www-form-urlencoded\n";
    requestHeaders += "Proxy-Connection: Keep-Alive\n";
    requestHeaders +=
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; .NET CLR 1.0.3705; "
        ".NET CLR 1.1.4322)\n";
    requestHeaders += "Host: " + host + '\n';
    requestHeaders += "Content-Length: " + QByteArray::number(bodyLength) + '\n';
    requestHeaders += "Pragma: no-cache\n";
    requestHeaders += "\r\n";
    return requestHeaders;
}

bool httpPostForm(const QByteArray& host, const QByteArray& objectPath,
                  const QByteArray& optionalData, const QByteArray& refererPath,
                  QByteArray& response, const HttpLimits& limits, HttpFailure* failureOut,
                  const std::function<bool()>& proceed)
{
    HttpFailure unused;
    HttpFailure& failure = failureOut ? *failureOut : unused;
    failure = {};
    const auto fail = [&failure](HttpFailureReason reason) {
        failure.reason = reason;
        return false;
    };

    QString addressError;
    const std::optional<ServiceAddress> service =
        parseServiceAddress(QString::fromUtf8(host), addressError);
    if (!service) {
        failure.detail = addressError.toUtf8();
        return fail(HttpFailureReason::BadAddress);
    }
    const CurlApi* const api = curlApi();
    if (!api)
        return fail(HttpFailureReason::NoLibrary);

    // Each line of the block becomes one header of the request; the closing empty line is the
    // end of the header section, which libcurl writes itself. Headers named here replace
    // libcurl's own (Host, Accept, Content-Type, Content-Length, Proxy-Connection), and the empty
    // Expect keeps it from adding one.
    HeaderList headers;
    const QByteArray requestHeaders =
        makeHeaderBlock(service->hostPort, refererPath, optionalData.size(), service->tls);
    for (const QByteArray& line : requestHeaders.split('\n')) {
        if (!line.isEmpty() && line != "\r" && !headers.append(line))
            return fail(HttpFailureReason::Other);
    }
    if (!headers.append("Expect:"))
        return fail(HttpFailureReason::Other);

    // Declared after the list: the handle goes first.
    const std::unique_ptr<CURL, CurlCleanup> curl(api->easy_init());
    if (!curl)
        return fail(HttpFailureReason::Other);

    const QByteArray url = service->origin() + objectPath;
    Exchange exchange;
    exchange.maxBody = limits.maxBody;
    char error[CURL_ERROR_SIZE] = {};

    CURL* handle = curl.get();
    api->easy_setopt(handle, CURLOPT_URL, url.constData());
    // Neither the address nor a redirect may lead anywhere but to the service over HTTP(S); the
    // certificate and the host name are checked (libcurl's defaults, stated here on purpose).
    api->easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    api->easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    api->easy_setopt(handle, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
    api->easy_setopt(handle, CURLOPT_POST, 1L);
    api->easy_setopt(handle, CURLOPT_POSTFIELDS, optionalData.constData());
    api->easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{optionalData.size()});
    api->easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    api->easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeout.count()));
    api->easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.exchangeTimeout.count()));
    // Runs on a worker thread: no signals for the resolver's time-out.
    api->easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    api->easy_setopt(handle, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    api->easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    api->easy_setopt(handle, CURLOPT_WRITEFUNCTION, &onBodyData);
    api->easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    if (proceed) {
        api->easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &onProgress);
        api->easy_setopt(handle, CURLOPT_XFERINFODATA, &proceed);
        api->easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode result = api->easy_perform(handle);
    long status = 0;
    api->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    failure.detail = QByteArray(error).trimmed();
    // A body over the limit is no answer at all: its first lines must not pass for one.
    if (exchange.tooLong)
        return fail(HttpFailureReason::TooLong);
    if (exchange.headersDone && status != 200) {
        failure.status = status;
        return fail(HttpFailureReason::HttpStatus);
    }
    if (result != CURLE_OK) {
        const HttpFailureReason reason = reasonOfCurlCode(result);
        // Broken off while reading the body: the lines that arrived whole still count.
        if (exchange.headersDone)
            response = withoutLineEnds(exchange.body.first(exchange.body.lastIndexOf('\n') + 1));
        return fail(reason == HttpFailureReason::None ? HttpFailureReason::Other : reason);
    }
    if (!exchange.headersDone)
        return fail(HttpFailureReason::Other);
    response = withoutLineEnds(std::move(exchange.body));
    return true;
}
