#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

/// An IPv4 address as a number in host order, so that subnets are plain ranges.
using IPv4 = quint32;

/// The dotted text of an address, such as "192.0.2.1".
QByteArray dottedIPv4(IPv4 address);
/// Reads a dotted address; nothing for any other text.
std::optional<IPv4> readIPv4(QByteArrayView dotted);
