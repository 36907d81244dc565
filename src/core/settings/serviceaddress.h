#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

/// Where the power-on service listens, as the ServiceHost setting names it: "host", "host:port",
/// "http://host[:port]" or "https://host[:port]". A bare host means http.
struct ServiceAddress
{
    bool tls = false;
    /// The host and, when given, the port, as the Host and Referer lines carry them; an IPv6
    /// address in brackets, a non-ASCII name in its ASCII form.
    QByteArray hostPort;

    /// "http://host[:port]" or "https://host[:port]".
    QByteArray origin() const { return (tls ? "https://" : "http://") + hostPort; }
};

/// Reads a ServiceHost value (blanks around it do not count). Nothing, with a message that names
/// the value in error, for an empty value, another scheme, a path, a user name, or a host or
/// port that can't be read.
std::optional<ServiceAddress> parseServiceAddress(const QString& text, QString& error);
