#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// What the relay and a box say to each other through the broker: small JSON objects.
//   order: {"id":"<id>","mac":"00-11-22-33-44-55"}
//   ack:   {"id":"<id>","mac":"00-11-22-33-44-55","ok":true}
// The id ties an ack to its order; the mac lets the relay see that the box woke what was asked.

/// Longer messages are not read at all.
inline constexpr qsizetype kMaxWakeMessageBytes = 512;

struct WakeOrder
{
    QString id;
    QString mac;
};

struct WakeAck
{
    QString id;
    QString mac;
    bool bOk = false; ///< the packets went out
};

QByteArray EncodeWakeOrder(const WakeOrder& order);
QByteArray EncodeWakeAck(const WakeAck& ack);
/// Nothing for anything but an object with a non-empty "id" of at most 64 characters and a "mac"
/// text.
std::optional<WakeOrder> DecodeWakeOrder(const QByteArray& payload);
std::optional<WakeAck> DecodeWakeAck(const QByteArray& payload);

/// A fresh id, unique across relays: 128 random bits from the system's source, as hex.
QString NewOrderId();
