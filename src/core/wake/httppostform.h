#pragma once

#include <chrono>
#include <QByteArray>

/// Bounds of one exchange with the power-on service.
struct HttpLimits
{
    std::chrono::milliseconds connectTimeout{10'000};
    /// The whole exchange, connecting included; without it a silent server would hold the
    /// window for minutes.
    std::chrono::milliseconds exchangeTimeout{30'000};
    /// A longer reply body is a failure.
    qsizetype nMaxBody = 64 * 1024;
};

/// The fixed header block of the power-on request: nine lines each ended by a line feed, then a
/// carriage return and line feed.
QByteArray MakeHeaderBlock(const QByteArray& strHost, const QByteArray& strRefererPath,
                           qsizetype nBodyLength);

/// Posts csOptionalData, unchanged, with HTTP/1.0 and the fixed header block to
/// http://<strHost><strObjectPath>; strHost is a host name or host:port (default port 80).
/// Proxies come from the environment (http_proxy, no_proxy). With status 200 and the whole body
/// read, csResponse becomes the body without its carriage returns and line feeds and the result is
/// true. Any other status, a failure before the body or a body over the limit leaves csResponse
/// untouched; a failure while reading the body leaves the complete lines read before it. All of
/// these give false.
bool HttpPostForm(const QByteArray& strHost, const QByteArray& strObjectPath,
                  const QByteArray& csOptionalData, const QByteArray& strRefererPath,
                  QByteArray& csResponse, const HttpLimits& limits = {});
