#include "orbeck-relay/webpage.h"

#include "orbeck-relay/webpagefiles.h"

#include <cstring>

namespace {

/// Scripts, styles, images and requests from the relay itself only, nothing inline, and no
/// framing: a page that takes an SN must not run anyone else's code nor sit under anyone's
/// overlay.
constexpr char kContentSecurityPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; manifest-src 'self'; form-action 'none'; base-uri 'none'; "
    "frame-ancestors 'none'";

void addCommonHeaders(MHD_Response* response, bool tls)
{
    // A year, the usual span; sent only over TLS, where a browser heeds it.
    if (tls)
        MHD_add_response_header(response, "Strict-Transport-Security", "max-age=31536000");
    MHD_add_response_header(response, "Content-Security-Policy", kContentSecurityPolicy);
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    // The files keep their names across versions: the browser asks every time, and a 304 for an
    // unchanged file costs a few hundred bytes.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
}

/// Whether an If-None-Match list names the ETag (or is "*").
bool namesEtag(const char* ifNoneMatch, const QByteArray& etag)
{
    if (!ifNoneMatch)
        return false;
    for (QByteArray candidate : QByteArray(ifNoneMatch).split(',')) {
        candidate = candidate.trimmed();
        if (candidate.startsWith("W/"))
            candidate = candidate.mid(2);
        if (candidate == etag || candidate == "*")
            return true;
    }
    return false;
}

} // namespace

WebPage::WebPage(bool tls)
{
    for (size_t i = 0; i < kWebPageFileCount; ++i) {
        const WebPageFile& source = kWebPageFiles[i];
        File file;
        file.etag = source.etag;
        // The bytes are the program's own and live as long as it does.
        file.full = MHD_create_response_from_buffer(
            source.size, const_cast<unsigned char*>(source.data), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(file.full, MHD_HTTP_HEADER_CONTENT_TYPE, source.contentType);
        MHD_add_response_header(file.full, MHD_HTTP_HEADER_ETAG, source.etag);
        addCommonHeaders(file.full, tls);
        file.notModified = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(file.notModified, MHD_HTTP_HEADER_ETAG, source.etag);
        addCommonHeaders(file.notModified, tls);
        m_files.insert(QByteArray(source.path), file);
    }
    static const char kNotAllowed[] = "method not allowed\n";
    m_notAllowed = MHD_create_response_from_buffer(
        sizeof kNotAllowed - 1, const_cast<char*>(kNotAllowed), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(m_notAllowed, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "text/plain; charset=utf-8");
    MHD_add_response_header(m_notAllowed, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
}

WebPage::~WebPage()
{
    for (const File& file : std::as_const(m_files)) {
        MHD_destroy_response(file.full);
        MHD_destroy_response(file.notModified);
    }
    MHD_destroy_response(m_notAllowed);
}

bool WebPage::serves(const char* url) const
{
    return m_files.contains(QByteArray::fromRawData(url, qsizetype(std::strlen(url))));
}

MHD_Result WebPage::answer(MHD_Connection* connection, const char* url, const char* method)
{
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, m_notAllowed);
    const File& file = m_files[QByteArray(url)];
    const char* ifNoneMatch =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    if (namesEtag(ifNoneMatch, file.etag))
        return MHD_queue_response(connection, MHD_HTTP_NOT_MODIFIED, file.notModified);
    return MHD_queue_response(connection, MHD_HTTP_OK, file.full);
}
