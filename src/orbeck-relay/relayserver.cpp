#include "orbeck-relay/relayserver.h"

#include "base/socketholder.h"
#include "core/strings/stringtable.h"
#include "core/wake/poweronrequest.h"
#include "core/wake/wakeform.h"
#include "mqtt/mqttclient.h"
#include "service/failurelimiter.h"
#include "service/logline.h"
#include "service/pendingorders.h"
#include "service/ratelimiter.h"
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

QString clientText(quint32 nAddress)
{
    const in_addr address{htonl(nAddress)};
    char szText[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, szText, sizeof szText);
    return QString::fromLatin1(szText);
}

quint32 clientAddress(MHD_Connection* pConnection)
{
    const MHD_ConnectionInfo* pInfo =
        MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!pInfo || !pInfo->client_addr || pInfo->client_addr->sa_family != AF_INET)
        return 0;
    sockaddr_in address;
    std::memcpy(&address, pInfo->client_addr, sizeof address);
    return ntohl(address.sin_addr.s_addr);
}

/// What the request's headers say about the client and its body.
struct HeaderFacts
{
    QList<QByteArray> contentLengths;
    bool bTransferEncoding = false;
    /// Every X-Forwarded-For line, joined in the order they came.
    QByteArray forwardedFor;
};

MHD_Result collectHeaderFacts(void* pFacts, MHD_ValueKind, const char* pszKey, const char* pszValue)
{
    auto* facts = static_cast<HeaderFacts*>(pFacts);
    const QByteArray value = QByteArray(pszValue ? pszValue : "").trimmed();
    if (::strcasecmp(pszKey, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
        facts->contentLengths.append(value);
    } else if (::strcasecmp(pszKey, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
        facts->bTransferEncoding = true;
    } else if (::strcasecmp(pszKey, "X-Forwarded-For") == 0) {
        if (!facts->forwardedFor.isEmpty())
            facts->forwardedFor += ',';
        facts->forwardedFor += value;
    }
    return MHD_YES;
}

/// The client as the nearest proxy not of ours saw it: X-Forwarded-For read from its right end,
/// past the trusted proxies (whatever a client writes there itself stays further left). The peer
/// itself when there is no such entry; nothing when the nearest one is not an IPv4 address.
std::optional<quint32> forwardedClient(const QByteArray& forwardedFor, quint32 nPeer,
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
        const quint32 nHop = ntohl(parsed.s_addr);
        if (!trusted.contains(nHop))
            return nHop;
    }
    return nPeer;
}

/// One response made once and queued for every request it answers.
MHD_Response* makeResponse(QByteArray body)
{
    MHD_Response* pResponse =
        MHD_create_response_from_buffer(size_t(body.size()), body.data(), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(pResponse, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    return pResponse;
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
        bool bParked = false;
        bool bCut = false;
    };

    struct Request
    {
        enum class Phase
        {
            Reading,
            Waiting,
        };
        Phase phase = Phase::Reading;
        quint32 nClient = 0;
        QByteArray body;
        /// The body went past the limit: the rest is dropped and the answer is 413.
        bool bTooLarge = false;
        size_t nDropped = 0;
        QString id;
        QString sn;
        QString mac;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        /// When an ERROR for its order is answered, however soon the order ended: an absent box
        /// and a box that refuses at once must look the same from outside.
        std::chrono::steady_clock::time_point errorDue;
        std::atomic<bool> bAcknowledged{false};
    };

    /// A request whose order ended in failure, held until its ERROR is due.
    struct HeldError
    {
        std::chrono::steady_clock::time_point due;
        MHD_Connection* pConnection = nullptr;
    };

    Impl(const RelayConfig& config, PendingOrders& pending, Dispatch dispatch)
        : m_config(config)
        , m_pending(pending)
        , m_dispatch(std::move(dispatch))
        , m_rateLimiter(config.nRateLimitPerMinute)
        , m_failureLimiter(config.failureLimits)
    {
        m_pSuccess = makeResponse(LoadString(StringId::IDS_REPLY_SUCCESS).toUtf8());
        m_pError = makeResponse(LoadString(StringId::IDS_REPLY_ERROR).toUtf8());
        m_pBadRequest = makeResponse("bad request\n");
        m_pNotFound = makeResponse("not found\n");
        m_pNotAllowed = makeResponse("method not allowed\n");
        MHD_add_response_header(m_pNotAllowed, MHD_HTTP_HEADER_ALLOW, "POST");
        m_pTooLarge = makeResponse("request body too large\n");
        m_pTooMany = makeResponse("too many requests\n");
        MHD_add_response_header(m_pTooMany, MHD_HTTP_HEADER_RETRY_AFTER, "60");
    }

    ~Impl()
    {
        stop();
        for (MHD_Response* pResponse : {m_pSuccess, m_pError, m_pBadRequest, m_pNotFound,
                                        m_pNotAllowed, m_pTooLarge, m_pTooMany})
            MHD_destroy_response(pResponse);
    }

    bool start(QString& strError)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_config.nListenPort);
        ::inet_pton(AF_INET, m_config.listenAddress.constData(), &address.sin_addr);
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        m_nConnectionLimit = ConnectionLimit(m_config.nMaxConnections, quint64(files.rlim_cur));
        if (m_config.nMaxConnections > m_nConnectionLimit)
            LogLine(QStringLiteral("MaxConnections lowered to %1: the open-file limit is %2")
                        .arg(m_nConnectionLimit)
                        .arg(quint64(files.rlim_cur)));
        // Run by a thread of ours rather than MHD's own, so that the same thread that handles
        // the connections can cut those whose request takes too long.
        // Turbo: a new connection is read at once rather than after another turn of the loop,
        // which for a request that fits one packet saves a wait and a few system calls.
        const unsigned int flags =
            MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
        // clang-format off
        m_pDaemon = MHD_start_daemon(
            flags, m_config.nListenPort, nullptr, nullptr, &Impl::onRequest, this,
            MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLibraryError, this,
            MHD_OPTION_SOCK_ADDR, &address,
            MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(m_nConnectionLimit),
            MHD_OPTION_PER_IP_CONNECTION_LIMIT,
                static_cast<unsigned int>(m_config.nMaxConnectionsPerIp),
            MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(m_config.idleTimeout.count()),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                static_cast<size_t>(m_config.nConnectionMemoryBytes),
            MHD_OPTION_LISTEN_BACKLOG_SIZE, 4096u,
            MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, this,
            MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, this,
            MHD_OPTION_END);
        // clang-format on
        if (!m_pDaemon) {
            strError = QStringLiteral("cannot listen on %1:%2")
                           .arg(QString::fromLatin1(m_config.listenAddress))
                           .arg(m_config.nListenPort);
            return false;
        }
        m_thread = std::thread([this] { run(); });
        return true;
    }

    quint16 port() const
    {
        const MHD_DaemonInfo* pInfo =
            m_pDaemon ? MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
        return pInfo ? pInfo->port : 0;
    }

    int connectionLimit() const { return m_nConnectionLimit; }

    void shareLoopWith(MqttClient& broker) { m_pBroker = &broker; }

    void quiesce()
    {
        m_bQuiesce = true;
        ::eventfd_write(m_wake.get(), 1);
    }

    bool waitUntilAnswered(std::chrono::milliseconds most)
    {
        std::unique_lock lock(m_parkedMutex);
        return m_noneParked.wait_for(lock, most, [this] { return m_nParked == 0; });
    }

    void stop()
    {
        m_bStop = true;
        ::eventfd_write(m_wake.get(), 1);
        if (m_thread.joinable())
            m_thread.join();
        if (m_pDaemon) {
            MHD_stop_daemon(m_pDaemon);
            m_pDaemon = nullptr;
        }
    }

private:
    void run()
    {
        const MHD_DaemonInfo* pInfo = MHD_get_daemon_info(m_pDaemon, MHD_DAEMON_INFO_EPOLL_FD);
        const int epollFd = pInfo ? pInfo->epoll_fd : -1;
        m_loopThread = std::this_thread::get_id();
        bool bQuiesced = false;
        while (!m_bStop) {
            // The server's own events, a request resumed by another thread (which MHD does not
            // wake this loop for when the loop is ours), and the broker's connection.
            MHD_UNSIGNED_LONG_LONG nTimeout = 0;
            const int nWait = MHD_get_timeout(m_pDaemon, &nTimeout) == MHD_YES
                                  ? int(std::min<MHD_UNSIGNED_LONG_LONG>(nTimeout, 250))
                                  : 250;
            pollfd waitFor[] = {{epollFd, POLLIN, 0},
                                {m_wake.get(), POLLIN, 0},
                                {m_pBroker ? m_pBroker->loopWakeFd() : -1, POLLIN, 0},
                                {m_pBroker ? m_pBroker->loopSocket() : -1, POLLIN, 0}};
            if (m_pBroker && m_pBroker->loopWantsWrite())
                waitFor[3].events |= POLLOUT;
            ::poll(waitFor, 4, std::min(nWait, untilNextHeldError()));
            if (waitFor[1].revents & POLLIN) {
                eventfd_t nCount = 0;
                ::eventfd_read(m_wake.get(), &nCount);
            }
            // Before the server runs, so that the requests the acknowledgements resume are
            // answered in this same turn.
            if (m_pBroker)
                m_pBroker->serviceLoop(waitFor[2].revents & POLLIN,
                                       waitFor[3].revents & (POLLIN | POLLHUP | POLLERR),
                                       waitFor[3].revents & POLLOUT);
            releaseHeldErrors();
            MHD_run(m_pDaemon);
            if (m_bQuiesce && !bQuiesced) {
                const MHD_socket listener = MHD_quiesce_daemon(m_pDaemon);
                if (listener != MHD_INVALID_SOCKET)
                    ::close(listener);
                bQuiesced = true;
            }
            cutSlowRequests();
            if (!m_orderLog.isEmpty()) {
                WriteLogLines(m_orderLog);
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
        const bool bAll = m_bQuiesce || m_bStop;
        std::lock_guard lock(m_heldMutex);
        std::erase_if(m_held, [&](const HeldError& held) {
            if (!bAll && held.due > now)
                return false;
            MHD_resume_connection(held.pConnection);
            return true;
        });
    }

    /// Called on whichever thread ended the order.
    void orderEnded(Request* pRequest, MHD_Connection* pConnection, bool bAcknowledged)
    {
        pRequest->bAcknowledged = bAcknowledged;
        if (!bAcknowledged && !m_bQuiesce &&
            std::chrono::steady_clock::now() < pRequest->errorDue) {
            std::lock_guard lock(m_heldMutex);
            m_held.push_back({pRequest->errorDue, pConnection});
        } else {
            MHD_resume_connection(pConnection);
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
        for (Connection* pConnection : std::as_const(m_connections)) {
            if (pConnection->bParked || pConnection->bCut ||
                now - pConnection->since < m_config.requestTimeout)
                continue;
            ::shutdown(pConnection->fd, SHUT_RDWR);
            pConnection->bCut = true;
            LogLine(QStringLiteral("a request took over %1 s: connection closed")
                        .arg(m_config.requestTimeout.count()));
        }
    }

    static Connection* connectionState(MHD_Connection* pConnection)
    {
        const MHD_ConnectionInfo* pInfo =
            MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return pInfo ? static_cast<Connection*>(pInfo->socket_context) : nullptr;
    }

    static void onConnection(void* pSelf, MHD_Connection* pConnection, void** ppSocketContext,
                             MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<Impl*>(pSelf);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* pState = new Connection;
            const MHD_ConnectionInfo* pInfo =
                MHD_get_connection_info(pConnection, MHD_CONNECTION_INFO_CONNECTION_FD);
            pState->fd = pInfo ? pInfo->connect_fd : MHD_INVALID_SOCKET;
            *ppSocketContext = pState;
            self->m_connections.insert(pState);
        } else if (auto* pState = static_cast<Connection*>(*ppSocketContext)) {
            self->m_connections.remove(pState);
            delete pState;
            *ppSocketContext = nullptr;
        }
    }

    static void onLibraryError(void*, const char* pszFormat, va_list args)
    {
        char szLine[512];
        std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
        LogLine(QStringLiteral("http: ") + QString::fromLocal8Bit(szLine).trimmed());
    }

    static MHD_Result onRequest(void* pSelf, MHD_Connection* pConnection, const char* pszUrl,
                                const char* pszMethod, const char*, const char* pUploadData,
                                size_t* pUploadSize, void** ppRequest)
    {
        auto* self = static_cast<Impl*>(pSelf);
        auto* pRequest = static_cast<Request*>(*ppRequest);
        if (!pRequest)
            return self->begin(pConnection, pszUrl, pszMethod, ppRequest);
        if (*pUploadSize > 0) {
            // Only a body without a length can go past the limit here; one with a length that
            // says so was refused before it was read.
            if (pRequest->bTooLarge || pRequest->body.size() + *pUploadSize > kMaxBodyBytes) {
                pRequest->bTooLarge = true;
                pRequest->body.clear();
                pRequest->nDropped += *pUploadSize;
                if (pRequest->nDropped > kMaxDroppedBytes) {
                    LogLine(QStringLiteral("%1: body over %2 bytes, connection closed")
                                .arg(clientText(pRequest->nClient))
                                .arg(kMaxDroppedBytes));
                    return MHD_NO;
                }
            } else {
                pRequest->body.append(pUploadData, qsizetype(*pUploadSize));
            }
            *pUploadSize = 0;
            return MHD_YES;
        }
        if (pRequest->bTooLarge)
            return self->refuse(pConnection, pRequest->nClient, MHD_HTTP_CONTENT_TOO_LARGE,
                                self->m_pTooLarge);
        return self->answer(pConnection, *pRequest);
    }

    MHD_Result begin(MHD_Connection* pConnection, const char* pszUrl, const char* pszMethod,
                     void** ppRequest)
    {
        const quint32 nPeer = clientAddress(pConnection);
        if (std::strcmp(pszUrl, kWakeupPath) != 0)
            return refuse(pConnection, nPeer, MHD_HTTP_NOT_FOUND, m_pNotFound);
        if (std::strcmp(pszMethod, MHD_HTTP_METHOD_POST) != 0)
            return refuse(pConnection, nPeer, MHD_HTTP_METHOD_NOT_ALLOWED, m_pNotAllowed);
        HeaderFacts facts;
        MHD_get_connection_values(pConnection, MHD_HEADER_KIND, &collectHeaderFacts, &facts);
        // Two lengths that disagree, or a length beside a transfer coding, are read one way here
        // and perhaps another by a proxy in front: such a request is refused, not guessed at.
        const bool bLengthsAgree = std::all_of(
            facts.contentLengths.cbegin(), facts.contentLengths.cend(),
            [&](const QByteArray& length) { return length == facts.contentLengths[0]; });
        if (!bLengthsAgree || (facts.bTransferEncoding && !facts.contentLengths.isEmpty()))
            return refuse(pConnection, nPeer, MHD_HTTP_BAD_REQUEST, m_pBadRequest);
        quint32 nClient = nPeer;
        if (m_config.trustedProxies.contains(nPeer)) {
            const std::optional<quint32> forwarded =
                forwardedClient(facts.forwardedFor, nPeer, m_config.trustedProxies);
            if (!forwarded)
                return refuse(pConnection, nPeer, MHD_HTTP_BAD_REQUEST, m_pBadRequest);
            nClient = *forwarded;
        }
        if (!m_rateLimiter.allow(nClient))
            return refuse(pConnection, nClient, MHD_HTTP_TOO_MANY_REQUESTS, m_pTooMany);
        if (!facts.contentLengths.isEmpty()) {
            bool bOk = false;
            const qulonglong nLength = facts.contentLengths[0].toULongLong(&bOk);
            if (bOk && nLength > kMaxBodyBytes)
                return refuse(pConnection, nClient, MHD_HTTP_CONTENT_TOO_LARGE, m_pTooLarge);
        }
        auto* pRequest = new Request;
        pRequest->nClient = nClient;
        *ppRequest = pRequest;
        return MHD_YES;
    }

    MHD_Result refuse(MHD_Connection* pConnection, quint32 nClient, unsigned int nStatus,
                      MHD_Response* pResponse)
    {
        LogLine(QStringLiteral("%1: refused with %2").arg(clientText(nClient)).arg(nStatus));
        return MHD_queue_response(pConnection, nStatus, pResponse);
    }

    MHD_Result answer(MHD_Connection* pConnection, Request& request)
    {
        if (request.phase == Request::Phase::Waiting) {
            if (Connection* pState = connectionState(pConnection))
                pState->bParked = false;
            const bool bAcknowledged = request.bAcknowledged;
            if (bAcknowledged)
                m_failureLimiter.succeeded(request.nClient);
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - request.started);
            m_orderLog += FormatLogLine(
                LogLevel::Info,
                QStringLiteral("order from %1 for box %2, mac %3: %4 in %5 ms")
                    .arg(clientText(request.nClient), MaskedSn(request.sn), request.mac,
                         bAcknowledged ? QStringLiteral("SUCCESS") : QStringLiteral("ERROR"))
                    .arg(elapsed.count()));
            return MHD_queue_response(pConnection, MHD_HTTP_OK,
                                      bAcknowledged ? m_pSuccess : m_pError);
        }

        WakeFormFault fault = WakeFormFault::None;
        const std::optional<WakeForm> form = ParseWakeForm(request.body, fault);
        if (!form)
            return refuse(pConnection, request.nClient, MHD_HTTP_BAD_REQUEST, m_pBadRequest);
        const std::optional<MacAddress> mac = ParseMacAddress(form->mac);
        // No box has such an SN, and no packet can be made for such a MAC: the same answer as
        // for a box that is not there.
        if (!IsBoxSn(form->sn) || !mac) {
            LogLine(QStringLiteral("order from %1: %2, ERROR")
                        .arg(clientText(request.nClient), mac ? QStringLiteral("not a box's SN")
                                                              : QStringLiteral("unreadable MAC")));
            return MHD_queue_response(pConnection, MHD_HTTP_OK, m_pError);
        }

        // Every order may turn out a guess at an SN; it is given back when it succeeds.
        if (!m_failureLimiter.reserve(request.nClient)) {
            LogLine(QStringLiteral("order from %1: too many failed orders")
                        .arg(clientText(request.nClient)));
            return MHD_queue_response(pConnection, MHD_HTTP_TOO_MANY_REQUESTS, m_pTooMany);
        }
        request.phase = Request::Phase::Waiting;
        {
            std::lock_guard lock(m_parkedMutex);
            ++m_nParked;
        }
        request.errorDue = std::chrono::steady_clock::now() + m_config.ackTimeout;
        request.id = NewOrderId();
        request.sn = form->sn;
        request.mac = FormatMacAddress(*mac);
        // Parked before the order goes out, so that the quickest acknowledgement still finds it
        // parked.
        if (Connection* pState = connectionState(pConnection))
            pState->bParked = true;
        MHD_suspend_connection(pConnection);
        Request* pRequest = &request;
        m_pending.add(request.id, request.sn, *mac,
                      [this, pRequest, pConnection](bool bAcknowledged) {
                          orderEnded(pRequest, pConnection, bAcknowledged);
                      });
        if (!m_dispatch(request.id, request.sn, request.mac)) {
            LogLine(QStringLiteral("order from %1 for box %2: cannot reach the broker")
                        .arg(clientText(request.nClient), MaskedSn(request.sn)));
            m_pending.fail(request.id);
        }
        return MHD_YES;
    }

    static void onCompleted(void* pSelf, MHD_Connection* pConnection, void** ppRequest,
                            MHD_RequestTerminationCode nTermination)
    {
        // The next request on a kept-alive connection has the whole time again.
        if (Connection* pState = connectionState(pConnection))
            pState->since = std::chrono::steady_clock::now();
        auto* pRequest = static_cast<Request*>(*ppRequest);
        if (nTermination == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED)
            LogLine(QStringLiteral("%1: connection timed out")
                        .arg(pRequest ? clientText(pRequest->nClient) : QStringLiteral("client")));
        if (pRequest && pRequest->phase == Request::Phase::Waiting)
            static_cast<Impl*>(pSelf)->parkedRequestEnded();
        delete pRequest;
        *ppRequest = nullptr;
    }

    void parkedRequestEnded()
    {
        std::lock_guard lock(m_parkedMutex);
        if (--m_nParked == 0)
            m_noneParked.notify_all();
    }

    RelayConfig m_config;
    PendingOrders& m_pending;
    Dispatch m_dispatch;
    RateLimiter m_rateLimiter;
    FailureLimiter m_failureLimiter;
    int m_nConnectionLimit = 0;
    std::mutex m_heldMutex;
    /// Requests that were parked for their box and are not yet answered to the end.
    std::mutex m_parkedMutex;
    std::condition_variable m_noneParked;
    int m_nParked = 0;
    std::vector<HeldError> m_held;
    MHD_Daemon* m_pDaemon = nullptr;
    MqttClient* m_pBroker = nullptr;
    std::thread m_thread;
    /// Set by the server's thread before it takes any request.
    std::thread::id m_loopThread;
    /// Wakes the server's loop for a resumed request.
    SocketHolder m_wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bQuiesce{false};
    /// Touched only by the server's thread.
    QSet<Connection*> m_connections;
    /// The lines of the orders answered in this turn of the loop, written together at its end.
    QByteArray m_orderLog;
    std::chrono::steady_clock::time_point m_lastCut;
    MHD_Response* m_pSuccess = nullptr;
    MHD_Response* m_pError = nullptr;
    MHD_Response* m_pBadRequest = nullptr;
    MHD_Response* m_pNotFound = nullptr;
    MHD_Response* m_pNotAllowed = nullptr;
    MHD_Response* m_pTooLarge = nullptr;
    MHD_Response* m_pTooMany = nullptr;
};

RelayServer::RelayServer(const RelayConfig& config, PendingOrders& pending, Dispatch dispatch)
    : m_impl(std::make_unique<Impl>(config, pending, std::move(dispatch)))
{}

RelayServer::~RelayServer() = default;

bool RelayServer::start(QString& strError)
{
    return m_impl->start(strError);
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
