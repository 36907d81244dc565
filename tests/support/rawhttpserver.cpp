/*
 * Serves canned answers on loopback and keeps each request it read for the test to inspect. The
 * constructor opens the listening socket and starts one thread, where serve accepts connections
 * and handle reads, records and answers them one after the other. A pipe interrupts the thread's
 * waits when the destructor wants it to end. Requests and answers are shared between the test's
 * threads and the server's under m_mutex, while the delay and the stop flag are atomic.
 */
#include "rawhttpserver.h"

#include "base/socketholder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The body length a request's header section announces; 0 when it names none.
qsizetype contentLength(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            return trimmed.mid(15).trimmed().toLongLong();
    }
    return 0;
}

} // namespace

RawHttpServer::RawHttpServer(QByteArray answer, Behaviour behaviour)
    : m_answer(std::move(answer))
    , m_behaviour(behaviour)
{
    // Any failure from here on returns with m_port still 0 and no thread started; the destructor
    // copes with that half-built state.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        return;
    m_fdListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port in the address stays 0, so the system picks a free one, and getsockname reads it
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fdListen < 0 ||
        ::bind(m_fdListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fdListen, 8) != 0 ||
        ::getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // The socket already listens, so a client may connect before the thread reaches its first
    // accept; the connection waits in the queue.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer()
{
    m_stop = true;
    // This byte wakes the thread from polls that have no time limit. Nobody reads it, so the pipe
    // stays readable and every later poll ends at once too.
    if (m_stopPipe[1] >= 0)
        (void)!::write(m_stopPipe[1], "x", 1);
    // The join comes before the closing, because the thread still uses these descriptors.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_fdListen, m_stopPipe[0], m_stopPipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

QByteArray RawHttpServer::hostAndPort() const
{
    return "127.0.0.1:" + QByteArray::number(m_port);
}

QList<QByteArray> RawHttpServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void RawHttpServer::setAnswer(QByteArray answer)
{
    const std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
}

void RawHttpServer::setAnswerFor(const QByteArray& path, QByteArray answer)
{
    const std::lock_guard lock(m_mutex);
    m_answersByPath.insert(path, std::move(answer));
}

QByteArray RawHttpServer::answerTo(const QByteArray& request) const
{
    // "POST /path HTTP/1.0": the target is the second word of the first line.
    const QList<QByteArray> words = request.left(request.indexOf('\r')).split(' ');
    const std::lock_guard lock(m_mutex);
    // The lookup is exact: an answer set for "/a" isn't used for "/a?b=1", which gets the general
    // one.
    return m_answersByPath.value(words.value(1), m_answer);
}

QByteArray RawHttpServer::reply(const QByteArray& statusLine, const QByteArray& body)
{
    // There is no Content-Length, so the client learns the end of the body from the closing of the
    // connection.
    return "HTTP/1.0 " + statusLine + "\r\n\r\n" + body;
}

quint16 RawHttpServer::deadPort()
{
    // The system picks the port here as well; the result stays 0 when binding or reading it back
    // fails.
    const SocketHolder sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // Bound but not listening: connections to it are refused.
    if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(sock.get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    return port;
}

void RawHttpServer::serve()
{
    while (!stopRequested()) {
        pollfd waitFor[2] = {{m_fdListen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(waitFor, 2, -1) < 0 || (waitFor[1].revents & POLLIN))
            return;
        const int fdConnection = ::accept4(m_fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fdConnection < 0)
            continue;
        // The next client waits in the listen queue until this returns, so a delayed or silent
        // connection holds up the ones behind it.
        handle(fdConnection);
        ::close(fdConnection);
    }
}

void RawHttpServer::handle(int fdConnection)
{
    // Reads the request: the header section, then the announced body; gives up after 10 s.
    QByteArray request;
    // -1 until the header section is complete, then the size of the whole request: with the blank
    // line at 50 and Content-Length 10 it is 64.
    qsizetype wanted = -1;
    for (;;) {
        if (wanted < 0) {
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            if (headEnd >= 0)
                wanted = headEnd + 4 + contentLength(request.first(headEnd));
        }
        if (wanted >= 0 && request.size() >= wanted)
            break;
        pollfd waitFor[2] = {{fdConnection, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // The 10 s start anew with each wait, so a client that keeps sending isn't cut off.
        if (::poll(waitFor, 2, 10'000) <= 0 || (waitFor[1].revents & POLLIN))
            break;
        char buffer[4096];
        const ssize_t read = ::recv(fdConnection, buffer, sizeof buffer, 0);
        if (read <= 0)
            break;
        request.append(buffer, read);
    }
    {
        // Recorded before the answer goes out, so a test that has its answer finds the request in
        // requests(). A request that broke off is recorded as far as it came.
        const std::lock_guard lock(m_mutex);
        m_requests.append(request);
    }

    if (const qint64 delay = m_answerDelayMs.load(); delay > 0) {
        pollfd waitFor{m_stopPipe[0], POLLIN, 0};
        // The pause is a wait on the stop pipe: 0 means the time passed, while anything else ends
        // it early and the connection closes unanswered.
        if (::poll(&waitFor, 1, static_cast<int>(delay)) != 0)
            return;
    }
    switch (m_behaviour) {
    case Behaviour::Answer: {
        // Looked up after the pause, so an answer set during the delay still applies to this
        // request.
        const QByteArray answer = answerTo(request);
        for (qsizetype sent = 0; sent < answer.size();) {
            const ssize_t n = ::send(fdConnection, answer.constData() + sent,
                                     static_cast<size_t>(answer.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::shutdown(fdConnection, SHUT_WR);
        break;
    }
    case Behaviour::CloseWithoutAnswer:
        break;
    case Behaviour::NeverAnswer:
        // Silent until the client hangs up or the server is stopped.
        for (;;) {
            pollfd waitFor[2] = {{fdConnection, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            if (::poll(waitFor, 2, -1) <= 0 || (waitFor[1].revents & POLLIN))
                break;
            char buffer[256];
            // Reading takes the bytes away, since poll would otherwise report them again at once;
            // a result of 0 is the client hanging up.
            if (::recv(fdConnection, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        break;
    }
}

QStringList proxyVariables()
{
    return {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
}

void clearProxies()
{
    // This changes the environment of the whole process, and programs started from it later
    // inherit the change.
    for (const QString& name : proxyVariables())
        qunsetenv(name.toLatin1().constData());
}
