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
#include <utility>

namespace {

std::once_flag g_libraryReady;

QString errorText(int result)
{
    return QString::fromUtf8(mosquitto_strerror(result));
}

/// Empty when the file can be read; else why not, naming it. The library's own answer for a
/// missing file is only "invalid arguments".
QString unreadableTlsFile(const char* key, const QByteArray& path)
{
    if (path.isEmpty())
        return {};
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    return QStringLiteral("broker TLS: %1 %2: %3")
        .arg(QLatin1StringView(key), QString::fromLocal8Bit(path),
             QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

MqttClient::MqttClient(const BrokerConfig& config, const QByteArray& clientId)
    : m_config(config)
    , m_clientId(clientId)
    , m_addresses(config.addresses())
{
    std::call_once(g_libraryReady, [] { mosquitto_lib_init(); });
}

MqttClient::~MqttClient()
{
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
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

void MqttClient::onLibraryLog(mosquitto*, void* userData, int level, const char* text)
{
    if (level != MOSQ_LOG_ERR || !text)
        return;
    const auto* self = static_cast<const MqttClient*>(userData);
    logLine(LogLevel::Error, QStringLiteral("broker %1 TLS (%2): %3")
                                 .arg(self->where(), self->tlsFiles(), QString::fromUtf8(text)));
}

QString MqttClient::where() const
{
    const BrokerAddress& address = m_addresses[m_current];
    const QString host = QString::fromUtf8(address.host);
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(address.port);
}

QString MqttClient::userShown() const
{
    return m_userShown.isEmpty() ? QString::fromUtf8(m_config.user) : m_userShown;
}

bool MqttClient::start(QString& error)
{
    if (!setUp(error))
        return false;
    mosquitto_threaded_set(m_mosq, true);
    m_thread = std::thread([this] { run(); });
    return true;
}

bool MqttClient::startInLoop(QString& error)
{
    if (!setUp(error))
        return false;
    m_loopWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_loopWakeFd < 0) {
        error =
            QStringLiteral("broker connection: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Not marked threaded: a message published on the loop's thread is then written at once,
    // not left for a library thread that is not there.
    m_thread = std::thread([this] { connectLoop(); });
    return true;
}

bool MqttClient::setUp(QString& error)
{
    m_mosq = mosquitto_new(m_clientId.constData(), true, this);
    if (!m_mosq) {
        error = QStringLiteral("no memory for the broker connection");
        return false;
    }
    // 3.1.1 alone: every broker the service runs on speaks it, and some speak no other.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Orders and acks are small and many may be in flight at once.
    mosquitto_max_inflight_messages_set(m_mosq, 0);
    // An order and its ack are a few dozen bytes each: send them at once, not after Nagle's wait.
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_subscribe_callback_set(m_mosq, &MqttClient::onSubscribe);
    int result = MOSQ_ERR_SUCCESS;
    if (!m_config.user.isEmpty())
        result = mosquitto_username_pw_set(
            m_mosq, m_config.user.constData(),
            m_config.password.isEmpty() ? nullptr : m_config.password.constData());
    if (result == MOSQ_ERR_SUCCESS && m_config.tls()) {
        for (const auto& [key, path] :
             {std::pair{"CaFile", m_config.caFile}, std::pair{"CertFile", m_config.certFile},
              std::pair{"KeyFile", m_config.keyFile}}) {
            error = unreadableTlsFile(key, path);
            if (!error.isEmpty())
                return false;
        }
        // The cause of a failed handshake (an unknown authority, a name that does not match) is
        // told only through the library's log.
        mosquitto_log_callback_set(m_mosq, &MqttClient::onLibraryLog);
        result = mosquitto_tls_set(
            m_mosq, m_config.caFile.constData(), nullptr,
            m_config.certFile.isEmpty() ? nullptr : m_config.certFile.constData(),
            m_config.keyFile.isEmpty() ? nullptr : m_config.keyFile.constData(), nullptr);
        // The broker's name must match its certificate.
        if (result == MOSQ_ERR_SUCCESS)
            result = mosquitto_tls_insecure_set(m_mosq, false);
    }
    if (result == MOSQ_ERR_SUCCESS && !m_will.topic.isEmpty())
        result = mosquitto_will_set(m_mosq, m_will.topic.constData(), int(m_will.payload.size()),
                                    m_will.payload.constData(), m_will.qos, m_will.retain);
    if (result != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("broker settings: ") + errorText(result);
        if (m_config.tls())
            error += QStringLiteral(" (") + tlsFiles() + u')';
        return false;
    }
    return true;
}

void MqttClient::run()
{
    bool waitFirst = false;
    while (!m_stopping) {
        if (waitFirst) {
            std::unique_lock lock(m_mutex);
            if (waitBeforeNextAttempt(lock))
                break;
        }
        waitFirst = true;
        const BrokerAddress& address = m_addresses[m_current];
        const int result = mosquitto_connect(m_mosq, address.host.constData(), address.port,
                                             m_config.keepAliveSeconds);
        if (result != MOSQ_ERR_SUCCESS) {
            logFailure(
                QStringLiteral("broker %1: cannot connect: %2").arg(where(), errorText(result)));
            moveToNextBroker();
            continue;
        }
        int loop = MOSQ_ERR_SUCCESS;
        while (loop == MOSQ_ERR_SUCCESS && !m_stopping)
            loop = mosquitto_loop(m_mosq, 1000, 1);
        if (m_stopping)
            break;
        // A lost connection is told through onDisconnect.
        if (loop != MOSQ_ERR_CONN_LOST && loop != MOSQ_ERR_NO_CONN && loop != MOSQ_ERR_KEEPALIVE &&
            loop != MOSQ_ERR_ERRNO)
            logLine(LogLevel::Warning,
                    QStringLiteral("broker %1: %2").arg(where(), errorText(loop)));
        const bool lastStayedUp = stayedUp();
        std::lock_guard lock(m_mutex);
        m_lastStayedUp = lastStayedUp;
        moveToNextBroker();
    }
}

void MqttClient::connectLoop()
{
    bool waitFirst = false;
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_connectorOwns) {
            m_wake.wait(lock);
            continue;
        }
        if (waitFirst && waitBeforeNextAttempt(lock))
            break;
        waitFirst = true;
        const BrokerAddress address = m_addresses[m_current];
        lock.unlock();
        // Blocks for as long as the name look-up and the TCP handshake take: on this thread, not
        // the loop's.
        const int result = mosquitto_connect(m_mosq, address.host.constData(), address.port,
                                             m_config.keepAliveSeconds);
        lock.lock();
        if (result != MOSQ_ERR_SUCCESS) {
            logFailure(
                QStringLiteral("broker %1: cannot connect: %2").arg(where(), errorText(result)));
            moveToNextBroker();
            continue;
        }
        // The loop reads the broker's answer to the connection, and everything after it.
        m_connectorOwns = false;
        m_loopSocket = mosquitto_socket(m_mosq);
        ::eventfd_write(m_loopWakeFd, 1);
    }
}

bool MqttClient::waitBeforeNextAttempt(std::unique_lock<std::mutex>& lock)
{
    if (std::exchange(m_lastStayedUp, false))
        m_backoff.reset();
    return m_wake.wait_for(lock, m_backoff.nextWait(), [this] { return m_stopping.load(); });
}

bool MqttClient::stayedUp()
{
    const std::optional<std::chrono::steady_clock::time_point> acceptedAt =
        std::exchange(m_acceptedAt, std::nullopt);
    return acceptedAt && std::chrono::steady_clock::now() - *acceptedAt >= kStayedUp;
}

void MqttClient::moveToNextBroker()
{
    // The connection could not be made, was refused or was lost: the next broker may be up.
    m_current = (m_current + 1) % int(m_addresses.size());
}

void MqttClient::handBackToConnector()
{
    const bool lastStayedUp = stayedUp();
    {
        std::lock_guard lock(m_mutex);
        m_lastStayedUp = lastStayedUp;
        m_loopSocket = -1;
        m_connectorOwns = true;
        moveToNextBroker();
    }
    m_wake.notify_all();
}

bool MqttClient::loopWantsWrite() const
{
    return m_loopSocket >= 0 && mosquitto_want_write(m_mosq);
}

void MqttClient::serviceLoop(bool woken, bool readable, bool writable)
{
    if (woken) {
        eventfd_t count = 0;
        ::eventfd_read(m_loopWakeFd, &count);
    }
    if (m_loopSocket < 0)
        return;
    int result = MOSQ_ERR_SUCCESS;
    // The library reads one packet per call; several acknowledgements come at once under load.
    // It leaves errno at EAGAIN when the socket has no more.
    for (int i = 0; readable && i < 256 && result == MOSQ_ERR_SUCCESS; ++i) {
        errno = 0;
        result = mosquitto_loop_read(m_mosq, 1);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
    }
    if (result == MOSQ_ERR_SUCCESS && (writable || mosquitto_want_write(m_mosq)))
        result = mosquitto_loop_write(m_mosq, 1);
    if (result == MOSQ_ERR_SUCCESS)
        result = mosquitto_loop_misc(m_mosq);
    if (mosquitto_socket(m_mosq) >= 0)
        return;
    // The library has closed the connection and said so through onDisconnect; only what that
    // does not tell is logged here.
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_CONN_LOST && result != MOSQ_ERR_NO_CONN &&
        result != MOSQ_ERR_KEEPALIVE && result != MOSQ_ERR_ERRNO)
        logFailure(QStringLiteral("broker %1: %2").arg(where(), errorText(result)));
    handBackToConnector();
}

void MqttClient::logFailure(const QString& text)
{
    const auto now = std::chrono::steady_clock::now();
    if (text == m_lastFailure && now - m_lastFailureAt < std::chrono::minutes(5))
        return;
    m_lastFailure = text;
    m_lastFailureAt = now;
    logLine(LogLevel::Warning, text);
}

void MqttClient::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_loopWakeFd < 0) {
        mosquitto_disconnect(m_mosq);
        m_thread.join();
    } else {
        // The loop has ended: once the client's thread has, the goodbye is written right here.
        m_thread.join();
        if (m_loopSocket >= 0)
            mosquitto_disconnect(m_mosq);
        ::close(m_loopWakeFd);
        m_loopWakeFd = -1;
        m_loopSocket = -1;
    }
    m_connected = false;
}

bool MqttClient::subscribe(const QByteArray& topic, int qos)
{
    int mid = 0;
    if (!m_mosq || mosquitto_subscribe(m_mosq, &mid, topic.constData(), qos) != MOSQ_ERR_SUCCESS)
        return false;
    if (const std::optional<int> granted = m_subscriptions.note(mid, topic))
        subscriptionAnswered(topic, *granted);
    return true;
}

bool MqttClient::publish(const Message& message)
{
    int mid = 0;
    if (!m_mosq || !m_connected ||
        mosquitto_publish(m_mosq, &mid, message.topic.constData(), int(message.payload.size()),
                          message.payload.constData(), message.qos,
                          message.retain) != MOSQ_ERR_SUCCESS)
        return false;
    return true;
}

void MqttClient::onConnect(mosquitto*, void* userData, int result)
{
    auto* self = static_cast<MqttClient*>(userData);
    if (result != 0) {
        // The password is never part of the line, only the user.
        self->logFailure(QStringLiteral("broker %1 refused user \"%2\": %3")
                             .arg(self->where(), self->userShown(),
                                  QString::fromUtf8(mosquitto_connack_string(result))));
        return;
    }
    self->m_lastFailure.clear();
    self->m_acceptedAt = std::chrono::steady_clock::now();
    self->m_connected = true;
    logLine(LogLevel::Notice,
            QStringLiteral("connected to broker %1 as \"%2\"%3")
                .arg(self->where(), self->userShown(),
                     self->m_config.tls() ? QStringLiteral(" over TLS") : QString()));
    if (self->m_onConnected)
        self->m_onConnected();
}

void MqttClient::onSubscribe(mosquitto*, void* userData, int mid, int qosCount,
                             const int* grantedQos)
{
    auto* self = static_cast<MqttClient*>(userData);
    // One topic per subscription.
    const int granted = qosCount < 1 ? 0x80 : grantedQos[0];
    if (const std::optional<QByteArray> topic = self->m_subscriptions.answer(mid, granted))
        self->subscriptionAnswered(*topic, granted);
}

void MqttClient::subscriptionAnswered(const QByteArray& topic, int granted)
{
    // A granted QoS of 0x80 is the broker's refusal, which says no more than that.
    if (granted < 0x80) {
        logLine(LogLevel::Notice, QStringLiteral("subscription confirmed"));
        return;
    }
    const QString reason = QStringLiteral("not authorised, or an unusable topic");
    if (m_onSubscriptionRefused)
        m_onSubscriptionRefused(topic, reason);
    else
        logLine(LogLevel::Error,
                QStringLiteral("the broker refused a subscription: %1").arg(reason));
}

void MqttClient::onDisconnect(mosquitto*, void* userData, int result)
{
    auto* self = static_cast<MqttClient*>(userData);
    const bool wasConnected = self->m_connected.exchange(false);
    if (result == 0 || !wasConnected)
        return;
    // The broker gives no reason under 3.1.1: the library says what it saw.
    const QString reason = errorText(result);
    // The library tries again at once and then with back-off, and says nothing until it is back:
    // the line says so, for a log that would otherwise end at the loss.
    logLine(LogLevel::Warning,
            QStringLiteral("lost broker %1: %2; reconnecting").arg(self->where(), reason));
}

void MqttClient::onMessage(mosquitto*, void* userData, const mosquitto_message* message)
{
    auto* self = static_cast<MqttClient*>(userData);
    if (!self->m_onMessage || !message->topic)
        return;
    self->m_onMessage(QByteArray(message->topic),
                      QByteArray(static_cast<const char*>(message->payload), message->payloadlen));
}
