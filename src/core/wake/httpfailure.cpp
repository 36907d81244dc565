/*
 * Sorts libcurl result codes into a few reasons and turns a failure into text for the user. The
 * reasons for an HTTP status, an overlong answer, a missing library and a bad address don't come
 * from a libcurl code here, so whoever fills in the HttpFailure sets them.
 */
#include "core/wake/httpfailure.h"

#include "core/strings/stringtable.h"
#include "core/wake/curlapi.h"

HttpFailureReason reasonOfCurlCode(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        return HttpFailureReason::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpFailureReason::NameNotFound;
    case CURLE_COULDNT_CONNECT:
        return HttpFailureReason::Refused;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpFailureReason::TimedOut;
    // A failed handshake, a rejected certificate and an unusable TLS engine share one reason;
    // libcurl's detail, added in the text, tells them apart.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return HttpFailureReason::Tls;
    default:
        return HttpFailureReason::Other;
    }
}

namespace {

// libcurl's words in brackets after ours, when it gave any.
QString withDetail(StringId reason, const QByteArray& detail)
{
    if (detail.isEmpty())
        return loadString(reason);
    // Both arguments go into one arg() call: chained calls would also replace a "%1" or "%2" that
    // occurs in the inserted text.
    return loadString(StringId::IDS_REASON_WITH_DETAIL)
        .arg(loadString(reason), QString::fromUtf8(detail));
}

} // namespace

QString httpFailureText(const HttpFailure& failure)
{
    switch (failure.reason) {
    case HttpFailureReason::NameNotFound:
        return loadString(StringId::IDS_REASON_NAME_NOT_FOUND);
    case HttpFailureReason::Refused:
        return loadString(StringId::IDS_REASON_REFUSED);
    case HttpFailureReason::TimedOut:
        return loadString(StringId::IDS_REASON_TIMED_OUT);
    case HttpFailureReason::Tls:
        return withDetail(StringId::IDS_REASON_TLS, failure.detail);
    case HttpFailureReason::HttpStatus:
        return loadString(StringId::IDS_REASON_HTTP_STATUS).arg(failure.status);
    case HttpFailureReason::TooLong:
        return loadString(StringId::IDS_REASON_TOO_LONG);
    case HttpFailureReason::NoLibrary:
        return loadString(StringId::IDS_REASON_NO_LIBCURL);
    // The detail is the whole message here, so it is shown without a text from the table around
    // it.
    case HttpFailureReason::BadAddress:
        return QString::fromUtf8(failure.detail);
    case HttpFailureReason::Other:
    // None has no text of its own and gets the one for Other if it is passed in.
    case HttpFailureReason::None:
        break;
    }
    return withDetail(StringId::IDS_REASON_OTHER, failure.detail);
}
