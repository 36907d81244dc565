#pragma once

#include <QByteArray>
#include <QString>

/// One exchange over a fresh TCP connection made inside a namespace: sends the request's bytes
/// as they are, but stops sending once the server answers early (as it does to a body it won't
/// take), then reads until the server closes or timeoutMs pass. The raw answer; empty when the
/// connection could not be made.
QByteArray httpExchangeIn(const QString& netns, const QByteArray& address, quint16 port,
                          const QByteArray& request, int timeoutMs = 10'000);

/// The status code of a raw answer; 0 when there is no status line.
int statusOf(const QByteArray& answer);
/// What follows the header section.
QByteArray bodyOf(const QByteArray& answer);

/// A power-on request as a client writes it by hand, with Content-Length.
QByteArray wakeRequest(const QByteArray& body, const QByteArray& version = "HTTP/1.1");

/// A connection made inside a namespace and kept open across requests, as a kept-alive client
/// holds it, that reads its answers one at a time.
class RawHttpConnection final
{
public:
    RawHttpConnection(const QString& netns, const QByteArray& address, quint16 port);
    ~RawHttpConnection();
    Q_DISABLE_COPY_MOVE(RawHttpConnection)

    bool isOpen() const { return m_fd >= 0; }
    /// Sends all of it; false when the connection is gone.
    bool send(const QByteArray& request);
    /// The next whole answer: its header section and as much body as its Content-Length gives.
    /// Empty when none came whole within timeoutMs.
    QByteArray readAnswer(int timeoutMs = 10'000);
    /// Reads until the server closes: true when it does within timeoutMs. Whatever comes before,
    /// past the answers read so far, is left in rest.
    bool waitForClose(QByteArray& rest, int timeoutMs = 10'000);

private:
    /// Reads what comes within the time left; false when the server closed or nothing came.
    bool readMore(qint64 remainingMs);

    int m_fd = -1;
    QByteArray m_pending;
    bool m_closed = false;
};
