#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <thread>

/// A one-thread HTTP server on 127.0.0.1, on a port of the system's choice. It records every
/// request's raw bytes (the header section and as many body bytes as Content-Length names) and
/// then answers each connection as told.
class RawHttpServer final
{
public:
    enum class Behaviour
    {
        Answer,             ///< writes the answer's bytes as they are, then closes
        CloseWithoutAnswer, ///< closes once the request is in
        NeverAnswer,        ///< keeps the connection open and silent until the client leaves
    };

    explicit RawHttpServer(QByteArray answer, Behaviour behaviour = Behaviour::Answer);
    ~RawHttpServer();
    Q_DISABLE_COPY_MOVE(RawHttpServer)

    /// Answers each request only after this pause (for a slow service); 0 by default.
    void setAnswerDelay(std::chrono::milliseconds delay) { m_answerDelayMs = delay.count(); }

    /// Answers the requests from now on with these bytes.
    void setAnswer(QByteArray answer);
    /// Answers the requests for this path (the request line's target) with these bytes instead.
    void setAnswerFor(const QByteArray& path, QByteArray answer);

    /// 0 when the server could not start.
    quint16 port() const { return m_port; }
    /// "127.0.0.1:<port>"
    QByteArray hostAndPort() const;
    QList<QByteArray> requests() const;

    /// "HTTP/1.0 <status line>" with the body, and nothing else.
    static QByteArray reply(const QByteArray& statusLine, const QByteArray& body);
    /// A port on 127.0.0.1 where nothing listens.
    static quint16 deadPort();

private:
    void serve();
    void handle(int fdConnection);
    QByteArray answerTo(const QByteArray& request) const;
    bool stopRequested() const { return m_stop.load(); }

    QByteArray m_answer;
    Behaviour m_behaviour;
    int m_fdListen = -1;
    int m_stopPipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_answerDelayMs{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    QHash<QByteArray, QByteArray> m_answersByPath;
    std::thread m_thread;
};

/// The environment variables that name proxies for libcurl.
QStringList proxyVariables();

/// Forgets the proxies the environment names, so that test requests go straight to loopback.
void clearProxies();
