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
