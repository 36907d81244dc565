#pragma once

#include "core/wake/httpfailure.h"

#include <chrono>
#include <functional>
#include <QByteArray>

/// Bounds of one exchange with the power-on service.
struct HttpLimits
{
    std::chrono::milliseconds connectTimeout{10'000};
    /// The whole exchange, connecting included; without it a silent server would hold the
    /// window for minutes.
    std::chrono::milliseconds exchangeTimeout{30'000};
    /// A longer reply body is a failure.
    qsizetype maxBody = 64 * 1024;
};

/// The fixed header block of the power-on request: nine lines each ended by a line feed, then a
/// carriage return and line feed. host is host or host:port; the Referer names https when
/// tls is set.
QByteArray makeHeaderBlock(const QByteArray& host, const QByteArray& refererPath,
                           qsizetype bodyLength, bool tls = false);

/// Posts optionalData, unchanged, with HTTP/1.0 and the fixed header block to
/// <service><objectPath>; host is the service's address as ServiceAddress reads it (a bare
/// host or host:port means http, port 80 by default). https checks the server's certificate and
/// name against the system's trusted authorities. Proxies come from the environment (http_proxy,
/// https_proxy, no_proxy). With status 200 and the whole body read, response becomes the body
/// without its carriage returns and line feeds and the result is true. Any other status, a
/// failure before the body or a body over the limit leaves response untouched; a failure while
/// reading the body leaves the complete lines read before it. All of these give false, and say
/// why in *failure. proceed, when given, is called about once a second or more often while the
/// exchange lasts; once it returns false the exchange ends, as a failure of reason Other.
bool httpPostForm(const QByteArray& host, const QByteArray& objectPath,
                  const QByteArray& optionalData, const QByteArray& refererPath,
                  QByteArray& response, const HttpLimits& limits = {},
                  HttpFailure* failure = nullptr, const std::function<bool()>& proceed = {});
