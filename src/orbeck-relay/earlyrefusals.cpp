#include "orbeck-relay/earlyrefusals.h"

#include <microhttpd.h>
#include <QDateTime>
#include <QLocale>
#include <sys/socket.h>

namespace {

/// Headers read, and no answer queued yet: only a request the library is refusing right now is
/// in this state without having reached the handler (one refused earlier has its answer queued).
bool beingRefused(MHD_Connection* connection)
{
    return MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE) &&
           !MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
}

QByteArray httpDate()
{
    // The C locale: the service runs under the system's, whose day names may not be English.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        .toLatin1();
}

} // namespace

EarlyRefusals::EarlyRefusals(QByteArray badRequestBody, bool plainHttp)
    : m_badRequestBody(std::move(badRequestBody))
    , m_plainHttp(plainHttp)
{}

void EarlyRefusals::requestLineRead(MHD_Connection* connection)
{
    m_beforeHandler.insert(connection);
}

void EarlyRefusals::forget(MHD_Connection* connection)
{
    m_beforeHandler.remove(connection);
}

std::vector<MHD_Connection*> EarlyRefusals::answerRefused()
{
    std::vector<MHD_Connection*> refused;
    for (MHD_Connection* connection : std::as_const(m_beforeHandler)) {
        if (beingRefused(connection))
            refused.push_back(connection);
    }
    for (MHD_Connection* connection : refused) {
        m_beforeHandler.remove(connection);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info)
            continue;
        // Written straight to the socket: the library has nothing queued on it before this
        // answer, since it reads a request only once the one before is answered in full. Shut
        // afterwards, the library's own answer fails to go out and it closes the connection.
        // Over TLS plain bytes would only break the session: the shut alone ends it.
        if (!m_plainHttp) {
            ::shutdown(info->connect_fd, SHUT_RDWR);
            continue;
        }
        const QByteArray answer =
            "HTTP/1.1 400 Bad Request\r\nDate: " + httpDate() +
            " GMT\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Content-Length: " +
            QByteArray::number(m_badRequestBody.size()) + "\r\n\r\n" + m_badRequestBody;
        ::send(info->connect_fd, answer.constData(), size_t(answer.size()),
               MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(info->connect_fd, SHUT_RDWR);
    }
    return refused;
}
