#pragma once

#include <QByteArray>
#include <QString>

/// Why an exchange with the power-on service gave no answer.
enum class HttpFailureReason
{
    None,         ///< it did not fail
    BadAddress,   ///< the service address can't be read; nothing was sent
    NoLibrary,    ///< libcurl could not be loaded; nothing was sent
    NameNotFound, ///< the host name (or the proxy's) did not resolve
    Refused,      ///< nothing accepted the connection, or no route led there
    TimedOut,     ///< no connection or no whole answer in time
    Tls,          ///< the secure connection failed, the certificate's check included
    HttpStatus,   ///< an answer with a status other than 200
    TooLong,      ///< an answer over the size limit
    Other,        ///< anything else libcurl reports
};

struct HttpFailure
{
    HttpFailureReason reason = HttpFailureReason::None;
    /// HttpStatus: the status received.
    long status = 0;
    /// libcurl's own words on the fault, when it gave any; BadAddress: why the address was refused.
    QByteArray detail;
};

/// The reason a libcurl result code stands for; None for CURLE_OK.
HttpFailureReason reasonOfCurlCode(int curlCode);

/// The reason in the user's words, e.g. "连接被拒绝或无法到达".
QString httpFailureText(const HttpFailure& failure);
