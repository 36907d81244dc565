#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

// What the relay and a box say to each other through the broker: small JSON objects.
//   order: {"id":"<id>","mac":"00-11-22-33-44-55","issued":<ms>,"expires":<ms>,"reply":"<relay>"}
//          and, for a computer that has them, "port":<1..65535> and "password":"<SecureOn>"
//   ack:   {"id":"<id>","mac":"00-11-22-33-44-55","ok":true}
//          {"id":"<id>","mac":"00-11-22-33-44-55","ok":false,"why":"not-allowed"}
// The id ties an ack to its order; the mac lets the relay see that the box woke what was asked;
// "why" tells the relay's log why a box sent nothing.
// "issued" and "expires" are the relay's wall clock, in milliseconds since 1970: past "expires"
// the relay has answered, or is about to answer, ERROR, so the box must no longer act on it.
// "reply" is the asking relay's id: the box answers on ackTopic(SN, reply), which that relay alone
// reads. A relay of an earlier version sends none, and is answered on the ack topic without one.

/// Longer messages are not read at all.
inline constexpr qsizetype kMaxWakeMessageBytes = 512;

/// The longest life an order may claim; anything longer is no order of a relay.
inline constexpr qint64 kMaxOrderLifeMs = 60'000;

struct WakeOrder
{
    QString id;
    QString mac;
    qint64 issuedMs = 0;
    qint64 expiresMs = 0;
    /// Empty, or the asking relay's id (isReplyId()).
    QString replyTo{};
    /// The computer's own wake port; 0: the box's WakePort.
    int port = 0;
    /// The computer's SecureOn password (see parseSecureOnText); empty: none. A secret: never
    /// logged.
    QString password = {};
};

/// Why a box sent no packet for an order.
enum class WakeRefusal
{
    None, ///< none given (an ack that went through, or from a box that does not say)
    UnreadableMac,
    NotAllowed, ///< not on the box's allow-list
    NothingSent ///< every send failed, or the box has no IPv4 address
};

struct WakeAck
{
    QString id;
    QString mac;
    bool ok = false; ///< the packets went out
    WakeRefusal why = WakeRefusal::None;
};

/// For the log: "MAC not on the box's allow-list", ...
QString wakeRefusalText(WakeRefusal why);

QByteArray encodeWakeOrder(const WakeOrder& order);
QByteArray encodeWakeAck(const WakeAck& ack);
/// Nothing for anything but an object with a non-empty "id" of at most 64 characters and a "mac"
/// text; an order also needs whole "issued" and "expires" times, at most kMaxOrderLifeMs apart
/// and in that order, and a "reply", if any, that isReplyId() (a topic level of one relay). A
/// "port" or "password" it holds must be one a packet can be sent with.
std::optional<WakeOrder> decodeWakeOrder(const QByteArray& payload);
/// An unknown "why" reads as WakeRefusal::None.
std::optional<WakeAck> decodeWakeAck(const QByteArray& payload);

/// A fresh id, unique across relays: 128 random bits from the system's source, as hex.
QString newOrderId();
