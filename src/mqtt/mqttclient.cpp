#include "mqtt/mqttclient.h"

#include "core/remote/logline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mosquitto.h>
#include <mutex>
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

bool MqttClient::start(QString& strError)
{
    m_pMosq = mosquitto_new(m_clientId.constData(), true, this);
    if (!m_pMosq) {
        strError = QStringLiteral("no memory for the broker connection");
        return false;
    }
    mosquitto_threaded_set(m_pMosq, true);
    // Orders and acks are small and many may be in flight at once.
    mosquitto_max_inflight_messages_set(m_pMosq, 0);
    // An order and its ack are a few dozen bytes each: send them at once, not after Nagle's wait.
    mosquitto_int_option(m_pMosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_reconnect_delay_set(m_pMosq, unsigned(kFirstDelay.count()),
                                  unsigned(m_reconnectCap.count()), true);
    mosquitto_connect_callback_set(m_pMosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_pMosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_pMosq, &MqttClient::onMessage);
    mosquitto_subscribe_callback_set(m_pMosq, &MqttClient::onSubscribe);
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
    m_thread = std::thread([this] { run(); });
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
    mosquitto_disconnect(m_pMosq);
    m_thread.join();
    m_bConnected = false;
}

bool MqttClient::subscribe(const QByteArray& topic, int nQos)
{
    return m_pMosq &&
           mosquitto_subscribe(m_pMosq, nullptr, topic.constData(), nQos) == MOSQ_ERR_SUCCESS;
}

bool MqttClient::publish(const Message& message)
{
    return m_pMosq && m_bConnected &&
           mosquitto_publish(m_pMosq, nullptr, message.topic.constData(),
                             int(message.payload.size()), message.payload.constData(), message.nQos,
                             message.bRetain) == MOSQ_ERR_SUCCESS;
}

void MqttClient::onConnect(mosquitto*, void* pSelf, int nResult)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    if (nResult != 0) {
        // The password is never part of the line, only the user.
        self->logFailure(QStringLiteral("broker %1 refused user \"%2\": %3")
                             .arg(self->where(), QString::fromUtf8(self->m_config.user),
                                  QString::fromUtf8(mosquitto_connack_string(nResult))));
        return;
    }
    self->m_lastFailure.clear();
    self->m_bConnected = true;
    LogLine(QStringLiteral("connected to broker %1 as \"%2\"%3")
                .arg(self->where(), QString::fromUtf8(self->m_config.user),
                     self->m_config.tls() ? QStringLiteral(" over TLS") : QString()));
    if (self->m_onConnected)
        self->m_onConnected();
}

void MqttClient::onSubscribe(mosquitto*, void*, int, int nQosCount, const int* pGrantedQos)
{
    // 0x80 is the broker's refusal.
    const bool bRefused = nQosCount < 1 || pGrantedQos[0] == 0x80;
    LogLine(bRefused ? QStringLiteral("the broker refused a subscription")
                     : QStringLiteral("subscription confirmed"));
}

void MqttClient::onDisconnect(mosquitto*, void* pSelf, int nResult)
{
    auto* self = static_cast<MqttClient*>(pSelf);
    const bool bWasConnected = self->m_bConnected.exchange(false);
    if (nResult != 0 && bWasConnected)
        LogLine(QStringLiteral("lost broker %1: %2").arg(self->where(), errorText(nResult)));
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
