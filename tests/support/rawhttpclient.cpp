/*
 * Speaks HTTP over plain sockets connected inside a namespace, so that tests control the exact
 * bytes sent and see the exact bytes returned. httpExchangeIn does one exchange in a single poll
 * loop and collects everything until the server closes. RawHttpConnection stays open instead:
 * readMore adds received bytes to m_pending, and readAnswer cuts whole answers off its front.
 */
#include "rawhttpclient.h"

#include "base/socketholder.h"
#include "netns.h"

#include <poll.h>
#include <QDeadlineTimer>
#include <sys/socket.h>
#include <unistd.h>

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
        // POLLOUT is asked for only while something is left to send: a socket with room is
        // writable at once, and the loop would spin instead of waiting for the answer.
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
            // Slices of at most 64 KiB sent without blocking bring the loop back to poll, where an
            // early answer is noticed. MSG_NOSIGNAL turns a write to a closed connection into an
            // error instead of a SIGPIPE that would end the test.
            const ssize_t written =
                ::send(sock.get(), request.constData() + sent,
                       size_t(qMin<qsizetype>(request.size() - sent, 64 * 1024)),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            // A failed send ends only the writing: an answer the server gave before closing may
            // still be waiting to be read.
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
    // In "HTTP/1.1 204 No Content" the code starts at 9, after the version and a space, and gives
    // 204.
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

RawHttpConnection::RawHttpConnection(const QString& netns, const QByteArray& address, quint16 port)
    : m_fd(connectTcpIn(netns, address, port))
{}

RawHttpConnection::~RawHttpConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawHttpConnection::send(const QByteArray& request)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < request.size()) {
        const ssize_t written =
            ::send(m_fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += written;
    }
    // Without a connection the loop is skipped, and this makes the result false; an empty request
    // on an open one gives true.
    return m_fd >= 0;
}

bool RawHttpConnection::readMore(qint64 remainingMs)
{
    if (m_fd < 0 || m_closed)
        return false;
    pollfd waitFor{m_fd, POLLIN, 0};
    // poll takes a negative timeout as no limit, hence the floor of 0.
    if (::poll(&waitFor, 1, int(qMax<qint64>(remainingMs, 0))) <= 0)
        return false;
    char buffer[4096];
    const ssize_t read = ::recv(m_fd, buffer, sizeof buffer, 0);
    // An orderly close (0) and an error both count as closed from here on. What is in m_pending
    // stays, so an answer already received can still be taken.
    if (read <= 0) {
        m_closed = true;
        return false;
    }
    m_pending.append(buffer, read);
    return true;
}

QByteArray RawHttpConnection::readAnswer(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The buffer is searched before the socket is read, since one read may bring two answers.
        // A partial answer stays there for the next call.
        const qsizetype headerEnd = m_pending.indexOf("\r\n\r\n");
        if (headerEnd >= 0) {
            qsizetype length = 0;
            for (const QByteArray& line : m_pending.left(headerEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            // With the blank line at 40 and Content-Length 5, the answer is 49 bytes long; without
            // that header it ends at the blank line.
            const qsizetype whole = headerEnd + 4 + length;
            if (m_pending.size() >= whole) {
                const QByteArray answer = m_pending.left(whole);
                m_pending.remove(0, whole);
                return answer;
            }
        }
        if (deadline.hasExpired() || !readMore(deadline.remainingTime()))
            return {};
    }
}

bool RawHttpConnection::waitForClose(QByteArray& rest, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_closed && !deadline.hasExpired())
        readMore(deadline.remainingTime());
    // Set on a timeout too, and m_pending keeps its bytes.
    rest = m_pending;
    return m_closed;
}
