#include "mqtt/mqttclient.h"

#include "service/logline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::once_flag g_libraryReady;

QString errorText(int nResult)
{
    return QString::fromUtf8(mosquitto_strerror(nResult));
}

/// Empty when the file can be read; else why not, naming it. The library's own answer for a
/// missing file is only "invalid arguments".
QString unreadableTlsFile(const char* pszKey, const QByteArray& path)
{
    if (path.isEmpty())
        return {};
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QStringLiteral("broker TLS: %1 %2: %3")
        .arg(QLatin1StringView(pszKey), QString::fromLocal8Bit(path),
             QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

MqttClient::MqttClient(const BrokerConfig& config, const QByteArray& clientId)
    : m_config(config)
    , m_clientId(clientId)
{
    std::call_once(g_libraryReady, [] { mosquitto_lib_init(); });
}

MqttClient::~MqttClient()
{
    stop();
    if (m_pMosq)
        mosquitto_destroy(m_pMosq);
}

QString MqttClient::tlsFiles() const
{
    QString text = QStringLiteral("CaFile ") + QString::fromLocal8Bit(m_config.caFile);
    if (!m_config.certFile.isEmpty())
        text += QStringLiteral(", CertFile ") + QString::fromLocal8Bit(m_config.certFile);
    if (!m_config.keyFile.isEmpty())
        text += QStringLiteral(", KeyFile ") + QString::fromLocal8Bit(m_config.keyFile);
    return text;
}

void MqttClient::onLibraryLog(mosquitto*, void* pSelf, int nLevel, const char* pszText)
{
    if (nLevel != MOSQ_LOG_ERR || !pszText)
        return;
    const auto* self = static_cast<const MqttClient*>(pSelf);
    LogLine(QStringLiteral("broker %1 TLS (%2): %3")
                .arg(self->where(), self->tlsFiles(), QString::fromUtf8(pszText)));
}

QString MqttClient::where() const
{
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(m_config.host)).arg(m_config.nPort);
}

QString MqttClient::userShown() const
{
    return m_userShown.isEmpty() ? QString::fromUtf8(m_config.user) : m_userShown;
}

QString MqttClient::reasonText(int nReason) const
{
    return QString::fromUtf8(m_bMqtt5 ? mosquitto_reason_string(nReason)
                                      : mosquitto_connack_string(nReason));
}

bool MqttClient::start(QString& strError)
{
    if (!setUp(strError))
        return false;
    mosquitto_threaded_set(m_pMosq, true);
    m_thread = std::thread([this] { run(); });
    return true;
}

bool MqttClient::startInLoop(QString& strError)
{
    if (!setUp(strError))
        return false;
    m_loopWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_loopWakeFd < 0) {
        strError =
            QStringLiteral("broker connection: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Not marked threaded: a message published on the loop's thread is then written at once,
    // not left for a library thread that is not there.
    m_thread = std::thread([this] { connectLoop(); });
    return true;
}

bool MqttClient::setUp(QString& strError)
{
    m_pMosq = mosquitto_new(m_clientId.constData(), true, this);
    if (!m_pMosq) {
        strError = QStringLiteral("no memory for the broker connection");
        return false;
    }
    if (m_bMqtt5)
        mosquitto_int_option(m_pMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    // Orders and acks are small and many may be in flight at once.
    mosquitto_max_inflight_messages_set(m_pMosq, 0);
    // An order and its ack are a few dozen bytes each: send them at once, not after Nagle's wait.
    mosquitto_int_option(m_pMosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_reconnect_delay_set(m_pMosq, unsigned(kFirstDelay.count()),
                                  unsigned(m_reconnectCap.count()), true);
    mosquitto_connect_callback_set(m_pMosq, &MqttClient::onConnect);
    mosquitto_disconnect_v5_callback_set(m_pMosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_pMosq, &MqttClient::onMessage);
    mosquitto_subscribe_callback_set(m_pMosq, &MqttClient::onSubscribe);
    mosquitto_publish_v5_callback_set(m_pMosq, &MqttClient::onPublish);
    int nResult = MOSQ_ERR_SUCCESS;
    if (!m_config.user.isEmpty())
        nResult = mosquitto_username_pw_set(
            m_pMosq, m_config.user.constData(),
            m_config.password.isEmpty() ? nullptr : m_config.password.constData());
    if (nResult == MOSQ_ERR_SUCCESS && m_config.tls()) {
        for (const auto& [pszKey, path] :
             {std::pair{"CaFile", m_config.caFile}, std::pair{"CertFile", m_config.certFile},
              std::pair{"KeyFile", m_config.keyFile}}) {
            strError = unreadableTlsFile(pszKey, path);
            if (!strError.isEmpty())
                return false;
        }
        // The cause of a failed handshake (an unknown authority, a name that does not match) is
        // told only through the library's log.
        mosquitto_log_callback_set(m_pMosq, &MqttClient::onLibraryLog);
        nResult = mosquitto_tls_set(
            m_pMosq, m_config.caFile.constData(), nullptr,
            m_config.certFile.isEmpty() ? nullptr : m_config.certFile.constData(),
            m_config.keyFile.isEmpty() ? nullptr : m_config.keyFile.constData(), nullptr);
        // The broker's name must match its certificate.
        if (nResult == MOSQ_ERR_SUCCESS)
            nResult = mosquitto_tls_insecure_set(m_pMosq, false);
    }
    if (nResult == MOSQ_ERR_SUCCESS && !m_will.topic.isEmpty())
        nResult = mosquitto_will_set(m_pMosq, m_will.topic.constData(), int(m_will.payload.size()),
                                     m_will.payload.constData(), m_will.nQos, m_will.bRetain);
    if (nResult != MOSQ_ERR_SUCCESS) {
        strError = QStringLiteral("broker settings: ") + errorText(nResult);
        if (m_config.tls())
            strError += QStringLiteral(" (") + tlsFiles() + u')';
        return false;
    }
    return true;
}

void MqttClient::run()
{
    bool bFirst = true;
    auto backoff = kFirstDelay;
    while (!m_bStopping) {
        const int nResult = bFirst ? mosquitto_connect(m_pMosq, m_config.host.constData(),
                                                       m_config.nPort, m_config.nKeepAliveSeconds)
                                   : mosquitto_reconnect(m_pMosq);
        if (nResult == MOSQ_ERR_SUCCESS) {
            bFirst = false;
            backoff = kFirstDelay;
            // Reconnects by itself after a loss; returns on stop or on an error it can't mend.
            const int nLoop = mosquitto_loop_forever(m_pMosq, 1000, 1);
            if (m_bStopping)
                break;
            LogLine(QStringLiteral("broker %1: %2").arg(where(), errorText(nLoop)));
        } else {
            logFailure(
                QStringLiteral("broker %1: cannot connect: %2").arg(where(), errorText(nResult)));
        }
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, backoff, [this] { return m_bStopping.load(); });
        backoff = std::min(backoff * 2, m_reconnectCap);
    }
}

void MqttClient::connectLoop()
{
    bool bFirst = true;
    bool bWaitFirst = false;
    auto backoff = kFirstDelay;
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        if (!m_bConnectorOwns) {
            m_wake.wait(lock);
            continue;
        }
        if (bWaitFirst) {
            // After a connection the broker took, the first wait is the shortest again.
            if (m_bAccepted.exchange(false))
                backoff = kFirstDelay;
            if (m_wake.wait_for(lock, backoff, [this] { return m_bStopping.load(); }))
                break;
            backoff = std::min(backoff * 2, m_reconnectCap);
        }
        bWaitFirst = true;
        lock.unlock();
        // Blocks for as long as the name look-up and the TCP handshake take: on this thread, not
        // the loop's.
        const int nResult = bFirst ? mosquitto_connect(m_pMosq, m_config.host.constData(),
                                                       m_config.nPort, m_config.nKeepAliveSeconds)
                                   : mosquitto_reconnect(m_pMosq);
        lock.lock();
        if (nResult != MOSQ_ERR_SUCCESS) {
            logFailure(
                QStringLiteral("broker %1: cannot connect: %2").arg(where(), errorText(nResult)));
            continue;
        }
        // The loop reads the broker's answer to the connection, and everything after it.
        bFirst = false;
        m_bConnectorOwns = false;
        m_nLoopSocket = mosquitto_socket(m_pMosq);
        ::eventfd_write(m_loopWakeFd, 1);
    }
}

void MqttClient::handBackToConnector()
{
    {
        std::lock_guard lock(m_mutex);
        m_nLoopSocket = -1;
        m_bConnectorOwns = true;
    }
    m_wake.notify_all();
}

bool MqttClient::loopWantsWrite() const
{
    return m_nLoopSocket >= 0 && mosquitto_want_write(m_pMosq);
}

void MqttClient::serviceLoop(bool bWoken, bool bReadable, bool bWritable)
{
    if (bWoken) {
        eventfd_t nCount = 0;
        ::eventfd_read(m_loopWakeFd, &nCount);
    }
    if (m_nLoopSocket < 0)
        return;
    int nResult = MOSQ_ERR_SUCCESS;
    // The library reads one packet per call; several acknowledgements come at once under load.
    // It leaves errno at EAGAIN when the socket has no more.
    for (int i = 0; bReadable && i < 256 && nResult == MOSQ_ERR_SUCCESS; ++i) {
        errno = 0;
        nResult = mosquitto_loop_read(m_pMosq, 1);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
    }
    if (nResult == MOSQ_ERR_SUCCESS && (bWritable || mosquitto_want_write(m_pMosq)))
        nResult = mosquitto_loop_write(m_pMosq, 1);
    if (nResult == MOSQ_ERR_SUCCESS)
        nResult = mosquitto_loop_misc(m_pMosq);
    if (mosquitto_socket(m_pMosq) >= 0)
        return;
    // The library has closed the connection and said so through onDisconnect; only what that
    // does not tell is logged here.
    if (nResult != MOSQ_ERR_SUCCESS && nResult != MOSQ_ERR_CONN_LOST &&
        nResult != MOSQ_ERR_NO_CONN && nResult != MOSQ_ERR_KEEPALIVE && nResult != MOSQ_ERR_ERRNO)
        logFailure(QStringLiteral("broker %1: %2").arg(where(), errorText(nResult)));
    handBackToConnector();
}

void MqttClient::logFailure(const QString& text)
{
    const auto now = std::chrono::steady_clock::now();
    if (text == m_lastFailure && now - m_lastFailureAt < std::chrono::minutes(5))
        return;
    m_lastFailure = text;
    m_lastFailureAt = now;
    LogLine(text);
}

void MqttClient::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_wake.notify_all();
    if (m_loopWakeFd < 0) {
        mosquitto_disconnect(m_pMosq);
        m_thread.join();
    } else {
        // The loop has ended: once the client's thread has, the goodbye is written right here.
        m_thread.join();
        if (m_nLoopSocket >= 0)
            mosquitto_disconnect(m_pMosq);
        ::close(m_loopWakeFd);
        m_loopWakeFd = -1;
        m_nLoopSocket = -1;
    }
    m_bConnected = false;
}

bool MqttClient::subscribe(const QByteArray& topic, int nQos)
{
    int nMid = 0;
    if (!m_pMosq ||
        mosquitto_subscribe(m_pMosq, &nMid, topic.constData(), nQos) != MOSQ_ERR_SUCCESS)
        return false;
    if (const std::optional<int> nGranted = m_subscriptions.note(nMid, topic))
        subscriptionAnswered(topic, *nGranted);
    return true;
}

bool MqttClient::publish(const Message& message)
{
    int nMid = 0;
    if (!m_pMosq || !m_bConnected ||
        mosquitto_publish(m_pMosq, &nMid, message.topic.constData(), int(message.payload.size()),
                          message.payload.constData(), message.nQos,
                          message.bRetain) != MOSQ_ERR_SUCCESS)
        return false;
    if (tracksPublishes()) {
        if (const std::optional<int> nReason = m_publishes.note(nMid, message.topic))
            publishAnswered(message.topic, *nReason);
    }
    return true;
}

void MqttClient::onConnect(mosquitto*, void* pSelf, int nResult)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    if (nResult != 0) {
        // The password is never part of the line, only the user.
        self->logFailure(QStringLiteral("broker %1 refused user \"%2\": %3")
                             .arg(self->where(), self->userShown(), self->reasonText(nResult)));
        return;
    }
    self->m_lastFailure.clear();
    self->m_bAccepted = true;
    self->m_bConnected = true;
    LogLine(QStringLiteral("connected to broker %1 as \"%2\"%3")
                .arg(self->where(), self->userShown(),
                     self->m_config.tls() ? QStringLiteral(" over TLS") : QString()));
    if (self->m_onConnected)
        self->m_onConnected();
}

void MqttClient::onSubscribe(mosquitto*, void* pSelf, int nMid, int nQosCount,
                             const int* pGrantedQos)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    // One topic per subscription.
    const int nGranted = nQosCount < 1 ? 0x80 : pGrantedQos[0];
    if (const std::optional<QByteArray> topic = self->m_subscriptions.answer(nMid, nGranted))
        self->subscriptionAnswered(*topic, nGranted);
}

void MqttClient::subscriptionAnswered(const QByteArray& topic, int nGranted)
{
    // A granted QoS of 0x80 or more is the broker's refusal: 0x80 in MQTT 3.1.1, a reason code
    // in MQTT 5.
    if (nGranted < 0x80) {
        LogLine(QStringLiteral("subscription confirmed"));
        return;
    }
    const QString reason = m_bMqtt5 && nGranted > 0x80
                               ? reasonText(nGranted)
                               : QStringLiteral("not authorised, or an unusable topic");
    if (m_onSubscriptionRefused)
        m_onSubscriptionRefused(topic, reason);
    else
        LogLine(QStringLiteral("the broker refused a subscription: %1").arg(reason));
}

void MqttClient::onPublish(mosquitto*, void* pSelf, int nMid, int nReason,
                           const mosquitto_property*)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    if (!self->tracksPublishes())
        return;
    if (const std::optional<QByteArray> topic = self->m_publishes.answer(nMid, nReason))
        self->publishAnswered(*topic, nReason);
}

void MqttClient::publishAnswered(const QByteArray& topic, int nReason)
{
    if (nReason >= 0x80)
        m_onPublishRefused(topic, reasonText(nReason));
}

void MqttClient::onDisconnect(mosquitto*, void* pSelf, int nResult, const mosquitto_property*)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    const bool bWasConnected = self->m_bConnected.exchange(false);
    if (nResult == 0 || !bWasConnected)
        return;
    // An MQTT 5 broker may say why it closed the connection; otherwise the library says what it
    // saw.
    const QString reason =
        self->m_bMqtt5 && nResult >= 0x80 ? self->reasonText(nResult) : errorText(nResult);
    LogLine(QStringLiteral("lost broker %1: %2").arg(self->where(), reason));
}

void MqttClient::onMessage(mosquitto*, void* pSelf, const mosquitto_message* pMessage)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    if (!self->m_onMessage || !pMessage->topic)
        return;
    self->m_onMessage(
        QByteArray(pMessage->topic),
        QByteArray(static_cast<const char*>(pMessage->payload), pMessage->payloadlen));
}
