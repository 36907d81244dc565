#pragma once

#include <QByteArray>
#include <QSet>
#include <vector>

struct MHD_Connection;

/// libmicrohttpd 0.9.75 refuses a request whose headers it can't take (a Content-Length that is
/// no number or beyond 64 bits, more cookies than the connection's memory holds) before any
/// handler runs, and then writes its status line and headers twice: a client or proxy that reads
/// the first answer takes the second for the body or for the answer to its next request. The
/// library logs the refusal on the server's own thread while it handles that connection, before it
/// writes anything; so the requests between their request line and the handler are kept here, and
/// the one the library is refusing is answered once, 400, and closed, before its double answer.
class EarlyRefusals final
{
public:
    /// body: what the relay's own 400 answers say. Over TLS (plainHttp false) no answer can be
    /// written past the library: the request is shut without one.
    EarlyRefusals(QByteArray badRequestBody, bool plainHttp);

    /// The library has read the request line of a new request on this connection.
    void requestLineRead(MHD_Connection* connection);
    /// The request reached the handler, or its connection closed (the library closes every
    /// connection whose request it refuses): the library no longer refuses it on its own.
    void forget(MHD_Connection* connection);
    /// Call from the library's log callback, on the server's thread: answers and shuts each
    /// request the library is refusing now, and returns their connections.
    std::vector<MHD_Connection*> answerRefused();

private:
    QByteArray m_badRequestBody;
    bool m_plainHttp = true;
    QSet<MHD_Connection*> m_beforeHandler;
};
