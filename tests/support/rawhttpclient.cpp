#include "rawhttpclient.h"

#include "base/socketholder.h"
#include "netns.h"

#include <poll.h>
#include <QDeadlineTimer>
#include <sys/socket.h>

QByteArray httpExchangeIn(const QString& netns, const QByteArray& address, quint16 port,
                          const QByteArray& request, int timeoutMs)
{
    const SocketHolder sock(connectTcpIn(netns, address, port));
    if (sock.get() < 0)
        return {};
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype sent = 0;
    QByteArray answer;
    bool writing = true;
    while (!deadline.hasExpired()) {
        pollfd waitFor{sock.get(), short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&waitFor, 1, int(qMin<qint64>(100, deadline.remainingTime() + 1))) <= 0)
            continue;
        if (waitFor.revents & (POLLIN | POLLHUP | POLLERR)) {
            writing = false; // the server has spoken: the rest of the request is not wanted
            char buffer[4096];
            const ssize_t read = ::recv(sock.get(), buffer, sizeof buffer, 0);
            if (read <= 0)
                break;
            answer.append(buffer, read);
            continue;
        }
        if (writing && (waitFor.revents & POLLOUT)) {
            const ssize_t written =
                ::send(sock.get(), request.constData() + sent,
                       size_t(qMin<qsizetype>(request.size() - sent, 64 * 1024)),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0) {
                writing = false;
                continue;
            }
            sent += written;
            writing = sent < request.size();
        }
    }
    return answer;
}

int statusOf(const QByteArray& answer)
{
    if (!answer.startsWith("HTTP/1."))
        return 0;
    return answer.mid(9, 3).toInt();
}

QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

QByteArray wakeRequest(const QByteArray& body, const QByteArray& version)
{
    // One request a connection, as the window makes them; the server closes after its answer.
    return "POST /pc/do_zelWakeup " + version +
           "\r\nHost: relay\r\nConnection: close\r\nContent-Type: "
           "application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
