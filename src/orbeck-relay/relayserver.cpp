#include "orbeck-relay/relayserver.h"

#include "base/socketholder.h"
#include "core/strings/stringtable.h"
#include "core/wake/poweronrequest.h"
#include "core/wake/servicestatus.h"
#include "core/wake/wakeform.h"
#include "mqtt/mqttclient.h"
#include "orbeck-relay/earlyrefusals.h"
#include "orbeck-relay/relaymetrics.h"
#include "orbeck-relay/webpage.h"
#include "service/failurelimiter.h"
#include "service/logline.h"
#include "service/pendingorders.h"
#include "service/pendingquestions.h"
#include "service/ratelimiter.h"
#include "service/statusmessages.h"
#include "service/topics.h"
#include "service/wakemessages.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <QFile>
#include <QSet>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

/// A form longer than this is no power-on order.
constexpr size_t kMaxBodyBytes = 1024;
/// A body without a length that goes on past the limit is read and dropped up to here, so that it
/// can still be answered 413; beyond, the connection is closed.
constexpr size_t kMaxDroppedBytes = 64 * 1024;
/// The body of every 400 answer, the library's early refusals included.
constexpr char kBadRequestBody[] = "bad request\n";

QString clientText(quint32 ipv4)
{
    const in_addr address{htonl(ipv4)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

quint32 clientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET)
        return 0;
    sockaddr_in address;
    std::memcpy(&address, info->client_addr, sizeof address);
    return ntohl(address.sin_addr.s_addr);
}

/// What the request's headers say about the client and its body.
struct HeaderFacts
{
    QList<QByteArray> contentLengths;
    QList<QByteArray> transferEncodings;
    /// Every X-Forwarded-For line, joined in the order they came.
    QByteArray forwardedFor;
};

MHD_Result collectHeaderFacts(void* userData, MHD_ValueKind, const char* key, const char* rawValue)
{
    auto* facts = static_cast<HeaderFacts*>(userData);
    const QByteArray value = QByteArray(rawValue ? rawValue : "").trimmed();
    if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        facts->contentLengths.append(value);
    } else if (::strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
        facts->transferEncodings.append(value);
    } else if (::strcasecmp(key, "X-Forwarded-For") == 0) {
        if (!facts->forwardedFor.isEmpty())
            facts->forwardedFor += ',';
        facts->forwardedFor += value;
    }
    return MHD_YES;
}

/// The library finds the end of a body in the chunked coding alone; in any other it would read on
/// until the connection times out, and never answer.
bool onlyChunked(const QList<QByteArray>& transferEncodings)
{
    return transferEncodings.isEmpty() ||
           (transferEncodings.size() == 1 &&
            transferEncodings[0].compare("chunked", Qt::CaseInsensitive) == 0);
}

/// The client as the nearest proxy not of ours saw it: X-Forwarded-For read from its right end,
/// past the trusted proxies (whatever a client writes there itself stays further left). The peer
/// itself when there is no such entry; nothing when the nearest one is not an IPv4 address.
std::optional<quint32> forwardedClient(const QByteArray& forwardedFor, quint32 peer,
                                       const QList<quint32>& trusted)
{
    const QList<QByteArray> hops = forwardedFor.split(',');
    for (auto it = hops.crbegin(); it != hops.crend(); ++it) {
        const QByteArray hop = it->trimmed();
        if (hop.isEmpty())
            continue;
        in_addr parsed{};
        if (::inet_pton(AF_INET, hop.constData(), &parsed) != 1)
            return std::nullopt;
        const quint32 hopAddress = ntohl(parsed.s_addr);
        if (!trusted.contains(hopAddress))
            return hopAddress;
    }
    return peer;
}

RelayMetrics::StatusAnswer statusAnswerOf(const std::optional<BoxStatus>& answer)
{
    if (!answer)
        return RelayMetrics::StatusAnswer::Error;
    switch (*answer) {
    case BoxStatus::Online:
        return RelayMetrics::StatusAnswer::Online;
    case BoxStatus::Offline:
        return RelayMetrics::StatusAnswer::Offline;
    case BoxStatus::Unknown:
        break;
    }
    return RelayMetrics::StatusAnswer::Unknown;
}

/// A PEM file, NUL-terminated. False, with error set, when it can't be read.
bool readPem(const QString& path, QByteArray& pem, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    pem = file.readAll();
    pem.append('\0');
    return true;
}

/// One response made once and queued for every request it answers.
MHD_Response* makeResponse(QByteArray body)
{
    MHD_Response* response =
        MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    return response;
}

} // namespace

class RelayServer::Impl final
{
public:
    /// One TCP connection, for the time limit of the request on it.
    struct Connection
    {
        MHD_socket fd = MHD_INVALID_SOCKET;
        /// When its current request began (or the connection, before its first).
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
        /// Waiting for its box: the order's own time-out ends it.
        bool parked = false;
        bool cut = false;
    };

    struct Request
    {
        enum class Phase
        {
            Reading,
            Waiting,
        };
        Phase phase = Phase::Reading;
        quint32 client = 0;
        QByteArray body;
        /// The body went past the limit: the rest is dropped and the answer is 413.
        bool tooLarge = false;
        size_t dropped = 0;
        QString id;
        QString sn;
        QString mac;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        /// When an ERROR for its order is answered, however soon the order ended: an absent box
        /// and a box that refuses at once must look the same from outside.
        std::chrono::steady_clock::time_point errorDue;
        std::atomic<bool> acknowledged{false};
        /// A status question rather than a wake order.
        bool question = false;
        /// The box's answer to a question, set before its request resumes.
        std::optional<BoxStatus> answer;
        /// The path of a file of the page asked for; empty for an order or a question.
        QByteArray pageFile;
    };

    /// A request whose order ended in failure, held until its ERROR is due.
    struct HeldError
    {
        std::chrono::steady_clock::time_point due;
        MHD_Connection* connection = nullptr;
    };

    Impl(const RelayConfig& config, PendingOrders& pending, RelayMetrics& metrics,
         Dispatch dispatch)
        : m_config(config)
        , m_pending(pending)
        , m_metrics(metrics)
        , m_dispatch(std::move(dispatch))
        , m_rateLimiter(config.rateLimitPerMinute)
        , m_statusRateLimiter(config.statusRateLimitPerMinute)
        , m_failureLimiter(config.failureLimits)
    {
        m_success = makeResponse(loadString(StringId::IDS_REPLY_SUCCESS).toUtf8());
        m_error = makeResponse(loadString(StringId::IDS_REPLY_ERROR).toUtf8());
        m_badRequest = makeResponse(kBadRequestBody);
        m_notFound = makeResponse("not found\n");
        m_notAllowed = makeResponse("method not allowed\n");
        MHD_add_response_header(m_notAllowed, MHD_HTTP_HEADER_ALLOW, "POST");
        m_tooLarge = makeResponse("request body too large\n");
        m_tooMany = makeResponse("too many requests\n");
        MHD_add_response_header(m_tooMany, MHD_HTTP_HEADER_RETRY_AFTER, "60");
        for (const BoxStatus status : {BoxStatus::Online, BoxStatus::Offline, BoxStatus::Unknown})
            m_statusReplies[int(status)] = makeResponse(statusReplyWord(status));
        if (config.webPage)
            m_webPage = std::make_unique<WebPage>(config.tls());
    }

    ~Impl()
    {
        stop();
        for (MHD_Response* response :
             {m_success, m_error, m_badRequest, m_notFound, m_notAllowed, m_tooLarge, m_tooMany})
            MHD_destroy_response(response);
        for (MHD_Response* response : m_statusReplies)
            MHD_destroy_response(response);
    }

    bool start(QString& error)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_config.listenPort);
        ::inet_pton(AF_INET, m_config.listenAddress.constData(), &address.sin_addr);
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        m_connectionLimit =
            effectiveConnectionLimit(m_config.maxConnections, quint64(files.rlim_cur));
        if (m_config.maxConnections > m_connectionLimit)
            logLine(LogLevel::Warning,
                    QStringLiteral("MaxConnections lowered to %1: the open-file limit is %2")
                        .arg(m_connectionLimit)
                        .arg(quint64(files.rlim_cur)));
        // Run by a thread of ours rather than MHD's own, so that the same thread that handles
        // the connections can cut those whose request takes too long.
        // Turbo: a new connection is read at once rather than after another turn of the loop,
        // which for a request that fits one packet saves a wait and a few system calls.
        unsigned int flags =
            MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
        MHD_OptionItem tlsOptions[3] = {{MHD_OPTION_END, 0, nullptr},
                                        {MHD_OPTION_END, 0, nullptr},
                                        {MHD_OPTION_END, 0, nullptr}};
        if (m_config.tls()) {
            if (!readPem(m_config.certFile, m_certPem, error) ||
                !readPem(m_config.keyFile, m_keyPem, error))
                return false;
            flags |= MHD_USE_TLS;
            tlsOptions[0] = {MHD_OPTION_HTTPS_MEM_CERT, 0, m_certPem.data()};
            tlsOptions[1] = {MHD_OPTION_HTTPS_MEM_KEY, 0, m_keyPem.data()};
        }
        // clang-format off
        m_daemon = MHD_start_daemon(
            flags, m_config.listenPort, nullptr, nullptr, &Impl::onRequest, this,
            MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLibraryError, this,
            MHD_OPTION_SOCK_ADDR, &address,
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(m_connectionLimit),
            MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                static_cast<unsigned int>(m_config.maxConnectionsPerIp),
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(m_config.idleTimeout.count()),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                static_cast<size_t>(m_config.connectionMemoryBytes),
            MHD_OPTION_LISTEN_BACKLOG_SIZE, 4096u,
            MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this,
            MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this,
            MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this,
            MHD_OPTION_ARRAY, tlsOptions,
            MHD_OPTION_END);
        // clang-format on
        // The key is the library's now (it copied it): none of it stays in our memory.
        m_keyPem.fill('\0');
        if (!m_daemon) {
            error = QString::fromLatin1(m_config.tls() ? "cannot listen on %1:%2 with TLS (is "
                                                         "the key the certificate's?)"
                                                       : "cannot listen on %1:%2")
                        .arg(QString::fromLatin1(m_config.listenAddress))
                        .arg(m_config.listenPort);
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    quint16 port() const
    {
        const MHD_DaemonInfo* info =
            m_daemon ? MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
        return info ? info->port : 0;
    }

    int connectionLimit() const { return m_connectionLimit; }

    void shareLoopWith(MqttClient& broker) { m_broker = &broker; }

    void answerStatusQuestions(PendingQuestions& questions, Ask ask)
    {
        m_questions = &questions;
        m_ask = std::move(ask);
    }

    void quiesce()
    {
        m_quiesce = true;
        ::eventfd_write(m_wake.get(), 1);
    }

    bool waitUntilAnswered(std::chrono::milliseconds most)
    {
        std::unique_lock lock(m_parkedMutex);
        return m_noneParked.wait_for(lock, most, [this] { return m_parked == 0; });
    }

    void stop()
    {
        m_stop = true;
        ::eventfd_write(m_wake.get(), 1);
        if (m_thread.joinable())
            m_thread.join();
        if (m_daemon) {
            MHD_stop_daemon(m_daemon);
            m_daemon = nullptr;
        }
    }

private:
    void run()
    {
        const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_EPOLL_FD);
        const int epollFd = info ? info->epoll_fd : -1;
        m_loopThread = std::this_thread::get_id();
        bool quiesced = false;
        while (!m_stop) {
            // The server's own events, a request resumed by another thread (which MHD does not
            // wake this loop for when the loop is ours), and the broker's connection.
            MHD_UNSIGNED_LONG_LONG timeout = 0;
            const int wait = MHD_get_timeout(m_daemon, &timeout) == MHD_YES
                                 ? int(std::min<MHD_UNSIGNED_LONG_LONG>(timeout, 250))
                                 : 250;
            pollfd waitFor[] = {{epollFd, POLLIN, 0},
                                {m_wake.get(), POLLIN, 0},
                                {m_broker ? m_broker->loopWakeFd() : -1, POLLIN, 0},
                                {m_broker ? m_broker->loopSocket() : -1, POLLIN, 0}};
            if (m_broker && m_broker->loopWantsWrite())
                waitFor[3].events |= POLLOUT;
            ::poll(waitFor, 4, std::min(wait, untilNextHeldError()));
            if (waitFor[1].revents & POLLIN) {
                eventfd_t count = 0;
                ::eventfd_read(m_wake.get(), &count);
            }
            // Before the server runs, so that the requests the acknowledgements resume are
            // answered in this same turn.
            if (m_broker)
                m_broker->serviceLoop(waitFor[2].revents & POLLIN,
                                      waitFor[3].revents & (POLLIN | POLLHUP | POLLERR),
                                      waitFor[3].revents & POLLOUT);
            releaseHeldErrors();
            MHD_run(m_daemon);
            if (m_quiesce && !quiesced) {
                const MHD_socket listener = MHD_quiesce_daemon(m_daemon);
                if (listener != MHD_INVALID_SOCKET)
                    ::close(listener);
                quiesced = true;
            }
            cutSlowRequests();
            if (!m_orderLog.isEmpty()) {
                writeLogLines(m_orderLog);
                m_orderLog.truncate(0);
            }
        }
    }

    /// Milliseconds until the first held ERROR is due; 250 when none is held.
    int untilNextHeldError()
    {
        std::lock_guard lock(m_heldMutex);
        if (m_held.empty())
            return 250;
        const auto due =
            std::min_element(m_held.begin(), m_held.end(),
                             [](const HeldError& a, const HeldError& b) { return a.due < b.due; })
                ->due;
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        return int(std::clamp<qint64>(wait.count(), 0, 250));
    }

    /// Answers the ERRORs that are due, and all of them once the server stops taking requests.
    void releaseHeldErrors()
    {
        const auto now = std::chrono::steady_clock::now();
        const bool all = m_quiesce || m_stop;
        std::lock_guard lock(m_heldMutex);
        std::erase_if(m_held, [&](const HeldError& held) {
            if (!all && held.due > now)
                return false;
            MHD_resume_connection(held.connection);
            return true;
        });
    }

    /// Called on whichever thread ended the order.
    void orderEnded(Request* requestState, MHD_Connection* connection, bool acknowledged)
    {
        requestState->acknowledged = acknowledged;
        if (!acknowledged && !m_quiesce &&
            std::chrono::steady_clock::now() < requestState->errorDue) {
            std::lock_guard lock(m_heldMutex);
            m_held.push_back({requestState->errorDue, connection});
        } else {
            MHD_resume_connection(connection);
        }
        // On the server's own thread (an acknowledgement read from the broker there) the server
        // runs next anyway.
        if (std::this_thread::get_id() != m_loopThread)
            ::eventfd_write(m_wake.get(), 1);
    }

    /// A client that sends its request a byte at a time stays within the idle time-out; this
    /// bounds the whole request. The socket is only shut down here: the server sees the end on
    /// its next turn and closes the connection itself.
    void cutSlowRequests()
    {
        const auto now = std::chrono::steady_clock::now();
        // Seconds are the unit of the limit: a look every quarter second is plenty.
        if (now - m_lastCut < std::chrono::milliseconds(250))
            return;
        m_lastCut = now;
        for (Connection* connection : std::as_const(m_connections)) {
            if (connection->parked || connection->cut ||
                now - connection->since < m_config.requestTimeout)
                continue;
            ::shutdown(connection->fd, SHUT_RDWR);
            connection->cut = true;
            logLine(LogLevel::Info, QStringLiteral("a request took over %1 s: connection closed")
                                        .arg(m_config.requestTimeout.count()));
        }
    }

    static Connection* connectionState(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<Connection*>(info->socket_context) : nullptr;
    }

    static void onConnection(void* userData, MHD_Connection* connection, void** ppSocketContext,
                             MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<Impl*>(userData);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* state = new Connection;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            state->fd = info ? info->connect_fd : MHD_INVALID_SOCKET;
            *ppSocketContext = state;
            self->m_connections.insert(state);
        } else if (auto* state = static_cast<Connection*>(*ppSocketContext)) {
            self->m_earlyRefusals.forget(connection);
            self->m_connections.remove(state);
            delete state;
            *ppSocketContext = nullptr;
        }
    }

    static void onLibraryError(void* userData, const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        logLine(LogLevel::Debug, QStringLiteral("http: ") + QString::fromLocal8Bit(line).trimmed());
        static_cast<Impl*>(userData)->answerEarlyRefusals();
    }

    static void* onRequestLine(void* userData, const char*, MHD_Connection* connection)
    {
        static_cast<Impl*>(userData)->m_earlyRefusals.requestLineRead(connection);
        return nullptr;
    }

    /// The library logs (MHD_USE_ERROR_LOG) as it refuses a request it could not read, before it
    /// answers that request itself (twice).
    void answerEarlyRefusals()
    {
        // Also called while the server starts and stops, on other threads, with no request.
        if (std::this_thread::get_id() != m_loopThread)
            return;
        for (MHD_Connection* connection : m_earlyRefusals.answerRefused()) {
            countRefusal(MHD_HTTP_BAD_REQUEST, Asked::Neither);
            logLine(LogLevel::Info, QStringLiteral("%1: refused with %2")
                                        .arg(clientText(clientAddress(connection)))
                                        .arg(MHD_HTTP_BAD_REQUEST));
        }
    }

    static MHD_Result onRequest(void* userData, MHD_Connection* connection, const char* url,
                                const char* method, const char*, const char* uploadData,
                                size_t* uploadSize, void** ppRequest)
    {
        auto* self = static_cast<Impl*>(userData);
        auto* requestState = static_cast<Request*>(*ppRequest);
        if (!requestState) {
            self->m_earlyRefusals.forget(connection);
            return self->begin(connection, url, method, ppRequest);
        }
        if (*uploadSize > 0) {
            // Only a body without a length can go past the limit here; one with a length that
            // says so was refused before it was read.
            if (requestState->tooLarge || requestState->body.size() + *uploadSize > kMaxBodyBytes) {
                requestState->tooLarge = true;
                requestState->body.clear();
                requestState->dropped += *uploadSize;
                if (requestState->dropped > kMaxDroppedBytes) {
                    logLine(LogLevel::Info,
                            QStringLiteral("%1: body over %2 bytes, connection closed")
                                .arg(clientText(requestState->client))
                                .arg(kMaxDroppedBytes));
                    return MHD_NO;
                }
            } else {
                requestState->body.append(uploadData, qsizetype(*uploadSize));
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (requestState->tooLarge)
            return self->refuse(connection, requestState->client, MHD_HTTP_CONTENT_TOO_LARGE,
                                self->m_tooLarge,
                                requestState->pageFile.isEmpty() ? askedBy(requestState->question)
                                                                 : Asked::Neither);
        if (!requestState->pageFile.isEmpty())
            return self->m_webPage->answer(connection, requestState->pageFile.constData(), method);
        return self->answer(connection, *requestState);
    }

    MHD_Result begin(MHD_Connection* connection, const char* url, const char* method,
                     void** ppRequest)
    {
        const quint32 peer = clientAddress(connection);
        // The page's files are the same for everyone and cost no box a thing: no rate limit
        // beyond the connection limits.
        if (m_webPage && m_webPage->serves(url)) {
            if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
                std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
                countRefusal(MHD_HTTP_METHOD_NOT_ALLOWED, Asked::Neither);
                return m_webPage->answer(connection, url, method);
            }
            // Answered on the next call, once the request is read: the library closes a
            // connection answered before that, and a browser fetches the page's files on one.
            auto* requestState = new Request;
            requestState->client = peer;
            requestState->pageFile = url;
            *ppRequest = requestState;
            return MHD_YES;
        }
        const bool question = m_questions && std::strcmp(url, kStatusPath) == 0;
        if (!question && std::strcmp(url, kWakeupPath) != 0)
            return refuse(connection, peer, MHD_HTTP_NOT_FOUND, m_notFound, Asked::Neither);
        const Asked asked = askedBy(question);
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
            return refuse(connection, peer, MHD_HTTP_METHOD_NOT_ALLOWED, m_notAllowed, asked);
        HeaderFacts facts;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeaderFacts, &facts);
        // Two lengths that disagree, or a length beside a transfer coding, are read one way here
        // and perhaps another by a proxy in front: such a request is refused, not guessed at.
        const bool lengthsAgree = std::all_of(
            facts.contentLengths.cbegin(), facts.contentLengths.cend(),
            [&](const QByteArray& length) { return length == facts.contentLengths[0]; });
        if (!lengthsAgree ||
            (!facts.transferEncodings.isEmpty() && !facts.contentLengths.isEmpty()))
            return refuse(connection, peer, MHD_HTTP_BAD_REQUEST, m_badRequest, asked);
        if (!onlyChunked(facts.transferEncodings))
            return refuse(connection, peer, MHD_HTTP_BAD_REQUEST, m_badRequest, asked);
        quint32 client = peer;
        if (m_config.trustedProxies.contains(peer)) {
            const std::optional<quint32> forwarded =
                forwardedClient(facts.forwardedFor, peer, m_config.trustedProxies);
            if (!forwarded)
                return refuse(connection, peer, MHD_HTTP_BAD_REQUEST, m_badRequest, asked);
            client = *forwarded;
        }
        // Questions come every few seconds from a window that is open: a bucket of their own, so
        // that they never use up the orders'.
        if (!(question ? m_statusRateLimiter : m_rateLimiter).allow(client))
            return refuse(connection, client, MHD_HTTP_TOO_MANY_REQUESTS, m_tooMany, asked);
        if (!facts.contentLengths.isEmpty()) {
            bool ok = false;
            const qulonglong contentLength = facts.contentLengths[0].toULongLong(&ok);
            if (ok && contentLength > kMaxBodyBytes)
                return refuse(connection, client, MHD_HTTP_CONTENT_TOO_LARGE, m_tooLarge, asked);
        }
        auto* requestState = new Request;
        requestState->client = client;
        requestState->question = question;
        *ppRequest = requestState;
        return MHD_YES;
    }

    /// What a refused request was, as far as it was read.
    enum class Asked
    {
        Neither,
        Order,
        Question,
    };
    static Asked askedBy(bool question) { return question ? Asked::Question : Asked::Order; }

    MHD_Result refuse(MHD_Connection* connection, quint32 client, unsigned int status,
                      MHD_Response* response, Asked asked)
    {
        logLine(LogLevel::Info,
                QStringLiteral("%1: refused with %2").arg(clientText(client)).arg(status));
        countRefusal(status, asked);
        return MHD_queue_response(connection, status, response);
    }

    void countRefusal(unsigned int status, Asked asked)
    {
        using Refusal = RelayMetrics::Refusal;
        Refusal refusal = Refusal::BadRequest;
        if (status == MHD_HTTP_TOO_MANY_REQUESTS)
            refusal = Refusal::RateLimited;
        else if (status == MHD_HTTP_CONTENT_TOO_LARGE)
            refusal = Refusal::TooLarge;
        else if (status == MHD_HTTP_NOT_FOUND)
            refusal = Refusal::NotFound;
        else if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
            refusal = Refusal::MethodNotAllowed;
        m_metrics.countRefusal(refusal);
        if (asked == Asked::Order)
            m_metrics.countOrder(refusal == Refusal::RateLimited
                                     ? RelayMetrics::OrderResult::RateLimited
                                     : RelayMetrics::OrderResult::Refused);
    }

    MHD_Result answer(MHD_Connection* connection, Request& request)
    {
        if (request.phase == Request::Phase::Waiting && request.question)
            return answerQuestion(connection, request);
        if (request.phase == Request::Phase::Waiting) {
            if (Connection* state = connectionState(connection))
                state->parked = false;
            const bool acknowledged = request.acknowledged;
            if (acknowledged)
                m_failureLimiter.succeeded(request.client);
            const auto took = std::chrono::steady_clock::now() - request.started;
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(took);
            m_metrics.countOrder(acknowledged ? RelayMetrics::OrderResult::Success
                                              : RelayMetrics::OrderResult::Error);
            m_metrics.observeAnswer(RelayMetrics::Kind::Order, took);
            m_orderLog += formatLogLine(
                LogLevel::Info,
                QStringLiteral("order from %1 for box %2, mac %3: %4 in %5 ms")
                    .arg(clientText(request.client), maskedSn(request.sn), request.mac,
                         acknowledged ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR"))
                    .arg(elapsed.count()));
            return MHD_queue_response(connection, MHD_HTTP_OK, acknowledged ? m_success : m_error);
        }

        WakeFormFault fault = WakeFormFault::None;
        const std::optional<WakeForm> form = parseWakeForm(request.body, fault);
        if (!form)
            return refuse(connection, request.client, MHD_HTTP_BAD_REQUEST, m_badRequest,
                          askedBy(request.question));
        const std::optional<MacAddress> mac = parseMacAddress(form->mac);
        // No box has such an SN, and no packet can be made for such a MAC: the same answer as
        // for a box that is not there.
        if (!isBoxSn(form->sn) || !mac) {
            logLine(LogLevel::Info,
                    QStringLiteral("%1 from %2: %3, ERROR")
                        .arg(request.question ? QStringLiteral("status question")
                                              : QStringLiteral("order"))
                        .arg(clientText(request.client), mac ? QStringLiteral("not a box's SN")
                                                             : QStringLiteral("unreadable MAC")));
            if (request.question)
                m_metrics.countStatus(RelayMetrics::StatusAnswer::Error);
            else
                m_metrics.countOrder(RelayMetrics::OrderResult::Error);
            return MHD_queue_response(connection, MHD_HTTP_OK, m_error);
        }

        // Every order may turn out a guess at an SN; it is given back when it succeeds.
        if (!m_failureLimiter.reserve(request.client)) {
            logLine(LogLevel::Info, QStringLiteral("order from %1: too many failed orders")
                                        .arg(clientText(request.client)));
            countRefusal(MHD_HTTP_TOO_MANY_REQUESTS, askedBy(request.question));
            return MHD_queue_response(connection, MHD_HTTP_TOO_MANY_REQUESTS, m_tooMany);
        }
        if (request.question)
            return askBox(connection, request, *mac, form->sn);
        request.phase = Request::Phase::Waiting;
        {
            std::lock_guard lock(m_parkedMutex);
            ++m_parked;
        }
        request.errorDue = std::chrono::steady_clock::now() + m_config.ackTimeout;
        request.id = newOrderId();
        request.sn = form->sn;
        request.mac = formatMacAddress(*mac);
        // Parked before the order goes out, so that the quickest acknowledgement still finds it
        // parked.
        if (Connection* state = connectionState(connection))
            state->parked = true;
        MHD_suspend_connection(connection);
        Request* requestState = &request;
        m_pending.add(request.id, request.sn, *mac,
                      [this, requestState, connection](bool acknowledged) {
                          orderEnded(requestState, connection, acknowledged);
                      });
        if (!m_dispatch(request.id, request.sn, request.mac, form->port, form->password)) {
            logLine(LogLevel::Warning,
                    QStringLiteral("order from %1 for box %2: cannot reach the broker")
                        .arg(clientText(request.client), maskedSn(request.sn)));
            // Not sent, so never carried out: ERROR at once. Every box looks the same while the
            // broker is away, so the wait that hides an absent box would hide nothing.
            request.errorDue = std::chrono::steady_clock::now();
            m_pending.fail(request.id);
        }
        return MHD_YES;
    }

    /// Parks a question as answer() parks an order.
    MHD_Result askBox(MHD_Connection* connection, Request& request, const MacAddress& mac,
                      const QString& sn)
    {
        request.phase = Request::Phase::Waiting;
        {
            std::lock_guard lock(m_parkedMutex);
            ++m_parked;
        }
        request.errorDue = std::chrono::steady_clock::now() + m_config.ackTimeout;
        request.id = newOrderId();
        request.sn = sn;
        request.mac = formatMacAddress(mac);
        if (Connection* state = connectionState(connection))
            state->parked = true;
        MHD_suspend_connection(connection);
        Request* requestState = &request;
        m_questions->add(request.id, request.sn, mac,
                         [this, requestState, connection](std::optional<BoxStatus> answer) {
                             requestState->answer = answer;
                             // Only a box that knows the computer answers at once.
                             orderEnded(requestState, connection,
                                        answer && *answer != BoxStatus::Unknown);
                         });
        if (!m_ask(request.id, request.sn, request.mac)) {
            logLine(LogLevel::Warning,
                    QStringLiteral("status question from %1 for box %2: cannot reach the broker")
                        .arg(clientText(request.client), maskedSn(request.sn)));
            request.errorDue = std::chrono::steady_clock::now();
            m_questions->fail(request.id);
        }
        return MHD_YES;
    }

    MHD_Result answerQuestion(MHD_Connection* connection, const Request& request)
    {
        if (Connection* state = connectionState(connection))
            state->parked = false;
        // UNKNOWN and ERROR count as failed: either may be a guess at an SN.
        if (request.acknowledged)
            m_failureLimiter.succeeded(request.client);
        const auto took = std::chrono::steady_clock::now() - request.started;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(took);
        MHD_Response* reply = request.answer ? m_statusReplies[int(*request.answer)] : m_error;
        m_metrics.countStatus(statusAnswerOf(request.answer));
        m_metrics.observeAnswer(RelayMetrics::Kind::Status, took);
        m_orderLog += formatLogLine(
            LogLevel::Info,
            QStringLiteral("status question from %1 for box %2, mac %3: %4 in %5 ms")
                .arg(clientText(request.client), maskedSn(request.sn), request.mac,
                     request.answer ? QString::fromLatin1(statusReplyWord(*request.answer))
                                    : QStringLiteral("ERROR"))
                .arg(elapsed.count()));
        return MHD_queue_response(connection, MHD_HTTP_OK, reply);
    }

    static void onCompleted(void* userData, MHD_Connection* connection, void** ppRequest,
                            MHD_RequestTerminationCode termination)
    {
        // The next request on a kept-alive connection has the whole time again.
        if (Connection* state = connectionState(connection))
            state->since = std::chrono::steady_clock::now();
        auto* requestState = static_cast<Request*>(*ppRequest);
        if (termination == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED)
            logLine(LogLevel::Info, QStringLiteral("%1: connection timed out")
                                        .arg(clientText(requestState ? requestState->client
                                                                     : clientAddress(connection))));
        if (requestState && requestState->phase == Request::Phase::Waiting)
            static_cast<Impl*>(userData)->parkedRequestEnded();
        delete requestState;
        *ppRequest = nullptr;
    }

    void parkedRequestEnded()
    {
        std::lock_guard lock(m_parkedMutex);
        if (--m_parked == 0)
            m_noneParked.notify_all();
    }

    RelayConfig m_config;
    PendingOrders& m_pending;
    RelayMetrics& m_metrics;
    Dispatch m_dispatch;
    RateLimiter m_rateLimiter;
    RateLimiter m_statusRateLimiter;
    PendingQuestions* m_questions = nullptr;
    Ask m_ask;
    FailureLimiter m_failureLimiter;
    int m_connectionLimit = 0;
    std::mutex m_heldMutex;
    /// Requests that were parked for their box and are not yet answered to the end.
    std::mutex m_parkedMutex;
    std::condition_variable m_noneParked;
    int m_parked = 0;
    std::vector<HeldError> m_held;
    MHD_Daemon* m_daemon = nullptr;
    MqttClient* m_broker = nullptr;
    std::thread m_thread;
    /// Set by the server's thread before it takes any request.
    std::thread::id m_loopThread;
    /// Wakes the server's loop for a resumed request.
    SocketHolder m_wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_quiesce{false};
    /// Touched only by the server's thread.
    QSet<Connection*> m_connections;
    EarlyRefusals m_earlyRefusals{kBadRequestBody, !m_config.tls()};
    /// The certificate chain and key as read, NUL-terminated for the library.
    QByteArray m_certPem;
    QByteArray m_keyPem;
    /// The lines of the orders answered in this turn of the loop, written together at its end.
    QByteArray m_orderLog;
    std::chrono::steady_clock::time_point m_lastCut;
    MHD_Response* m_success = nullptr;
    MHD_Response* m_error = nullptr;
    MHD_Response* m_badRequest = nullptr;
    MHD_Response* m_notFound = nullptr;
    MHD_Response* m_notAllowed = nullptr;
    MHD_Response* m_tooLarge = nullptr;
    MHD_Response* m_tooMany = nullptr;
    /// By BoxStatus.
    MHD_Response* m_statusReplies[3] = {};
    /// Null unless the page is served.
    std::unique_ptr<WebPage> m_webPage;
};

RelayServer::RelayServer(const RelayConfig& config, PendingOrders& pending, RelayMetrics& metrics,
                         Dispatch dispatch)
    : m_impl(std::make_unique<Impl>(config, pending, metrics, std::move(dispatch)))
{}

RelayServer::~RelayServer() = default;

bool RelayServer::start(QString& error)
{
    return m_impl->start(error);
}

quint16 RelayServer::port() const
{
    return m_impl->port();
}

int RelayServer::connectionLimit() const
{
    return m_impl->connectionLimit();
}

void RelayServer::shareLoopWith(MqttClient& broker)
{
    m_impl->shareLoopWith(broker);
}

void RelayServer::answerStatusQuestions(PendingQuestions& questions, Ask ask)
{
    m_impl->answerStatusQuestions(questions, std::move(ask));
}

void RelayServer::quiesce()
{
    m_impl->quiesce();
}

bool RelayServer::waitUntilAnswered(std::chrono::milliseconds most)
{
    return m_impl->waitUntilAnswered(most);
}

void RelayServer::stop()
{
    m_impl->stop();
}
