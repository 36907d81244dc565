#pragma once

#include <functional>
#include <QByteArray>
#include <QString>

struct MHD_Daemon;

/// Serves GET /metrics on an address apart from the orders', on a thread of its own, so that a
/// scrape never waits behind an order nor an order behind a scrape.
class MetricsServer final
{
public:
    /// The page's text, made afresh for each scrape on the server's thread.
    using Render = std::function<QByteArray()>;

    MetricsServer(QByteArray address, quint16 port, Render render);
    ~MetricsServer();
    Q_DISABLE_COPY_MOVE(MetricsServer)

    /// False, with error set, when the address can't be taken.
    bool start(QString& error);
    /// The port listened on, also when the system chose it.
    quint16 port() const;
    void stop();

private:
    const QByteArray m_address;
    const quint16 m_port;
    const Render m_render;
    MHD_Daemon* m_daemon = nullptr;
};
