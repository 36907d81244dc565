/*
 * Serves the metrics page over HTTP with a libmicrohttpd daemon that runs its own polling thread.
 * start() hands the daemon a pointer to m_render, the library passes it back to onRequest() with
 * each request, and the text it makes goes out through answerWith(). The callback therefore runs
 * on the daemon's thread, not on the one that called start(), and may only read what is fit to be
 * shared between them. stop() ends that thread.
 */
#include "orbeck-relay/metricsserver.h"

#include <arpa/inet.h>
#include <cstring>
#include <microhttpd.h>
#include <netinet/in.h>

namespace {

/// A scraper or two, and an operator with curl: more is no scraper of ours.
constexpr unsigned int kMaxConnections = 8;
constexpr unsigned int kIdleTimeoutSeconds = 5;

MHD_Result answerWith(MHD_Connection* connection, unsigned int status, const QByteArray& body,
                      const char* contentType, const char* allow = nullptr)
{
    // Copied, because the body is often a temporary, such as the page from render(), and is gone
    // before the library has sent it.
    MHD_Response* response = MHD_create_response_from_buffer(
        size_t(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (allow)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result result = MHD_queue_response(connection, status, response);
    // Gives up only this function's hold: a queued response lives on in the library until it is
    // sent.
    MHD_destroy_response(response);
    return result;
}

MHD_Result onRequest(void* userData, MHD_Connection* connection, const char* url,
                     const char* method, const char*, const char*, size_t*, void**)
{
    // Answered on the first call, before any body: a scrape has none, and whatever else comes
    // is refused unread.
    constexpr char kPlain[] = "text/plain; charset=utf-8";
    // The library has already cut off the query string: /metrics?x=1 matches, /metrics/ does not.
    if (std::strcmp(url, "/metrics") != 0)
        return answerWith(connection, MHD_HTTP_NOT_FOUND, "not found\n", kPlain);
    // HEAD renders the page as well, so that its Content-Length is a GET's; the library leaves the
    // body out.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return answerWith(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n", kPlain,
                          "GET, HEAD");
    const auto& render = *static_cast<const MetricsServer::Render*>(userData);
    return answerWith(connection, MHD_HTTP_OK, render(),
                      "text/plain; version=0.0.4; charset=utf-8");
}

} // namespace

MetricsServer::MetricsServer(QByteArray address, quint16 port, Render render)
    : m_address(std::move(address))
    , m_port(port)
    , m_render(std::move(render))
{}

MetricsServer::~MetricsServer()
{
    stop();
}

bool MetricsServer::start(QString& error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    ::inet_pton(AF_INET, m_address.constData(), &address.sin_addr);
    // clang-format off
    m_daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, m_port, nullptr, nullptr, &onRequest,
        const_cast<Render*>(&m_render),
        MHD_OPTION_SOCK_ADDR, &address,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_END);
    // clang-format on
    if (!m_daemon) {
        error = QStringLiteral("cannot serve metrics on %1:%2")
                    .arg(QString::fromLatin1(m_address))
                    .arg(m_port);
        return false;
    }
    return true;
}

quint16 MetricsServer::port() const
{
    // Asked of the daemon, since m_port stays 0 when the system chooses the port.
    const MHD_DaemonInfo* info =
        m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    return info ? info->port : 0;
}

void MetricsServer::stop()
{
    if (m_daemon) {
        MHD_stop_daemon(m_daemon);
        // Cleared so that the destructor's call after an explicit stop() does nothing.
        m_daemon = nullptr;
    }
}
