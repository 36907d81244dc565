#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The broker's topics of one box. The SN becomes part of a topic and the box's broker user, so
// only SNs that can't reach another topic ('/', '+', '#') are used there.

inline constexpr int kBoxSnLength = 6;

/// Six letters, digits, '-' or '_'.
bool isBoxSn(QStringView sn);
/// The SN is the one secret of a power-on: logs show only enough of it to tell boxes apart.
inline QString maskedSn(const QString& sn)
{
    return sn.left(2) + QStringLiteral("****");
}

/// "ambrel/box/<SN>/wake": orders for the box.
QByteArray wakeTopic(const QString& sn);
/// "ambrel/box/<SN>/ack": the box's answers to orders.
QByteArray ackTopic(const QString& sn);
/// "ambrel/box/<SN>/ack/access-check": where the box sends itself a check after connecting, to
/// see that it may send acknowledgements. No relay reads it.
QByteArray ackCheckTopic(const QString& sn);
/// "ambrel/box/<SN>/state": "online", retained, with "offline" as the box's last will.
QByteArray stateTopic(const QString& sn);
/// "ambrel/box/<SN>/status": questions for the box about one computer, answered on its ack
/// topic. A box that reads only its wake topic is never asked, so never mistakes one for an
/// order.
QByteArray statusTopic(const QString& sn);
/// An order topic that no box has (its name is no SN), where a relay sends itself a check after
/// connecting, to see that it may send orders.
inline constexpr char kRelayCheckTopic[] = "ambrel/box/access-check/wake";
/// The message of every such check; a relay's names the relay. Neither box nor relay reads it as
/// an order, an ack or a state (it has no id).
inline constexpr char kAccessCheck[] = R"({"check":"access"})";
/// Every box's answers, for the relay.
inline constexpr char kAnyAckTopic[] = "ambrel/box/+/ack";

/// The SN of an ack topic; empty for any other topic.
QString snOfAckTopic(const QByteArray& topic);

inline constexpr char kStateOnline[] = "online";
inline constexpr char kStateOffline[] = "offline";
