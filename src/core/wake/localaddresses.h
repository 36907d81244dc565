#pragma once

#include <QByteArray>
#include <QList>

/// The dotted texts of the IPv4 addresses of every interface that is up and not loopback, in the
/// order the system lists them. Empty when the system can't list its interfaces.
QList<QByteArray> localIPv4Addresses();

/// Whether some interface of this machine has the dotted IPv4 address.
bool isLocalIPv4Address(const QByteArray& dotted);
