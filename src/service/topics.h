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
/// "ambrel/box/<SN>/state": "online", retained, with "offline" as the box's last will.
QByteArray stateTopic(const QString& sn);
/// "ambrel/box/<SN>/status": questions for the box about one computer, answered on its ack
/// topic. A box that reads only its wake topic is never asked, so never mistakes one for an
/// order.
QByteArray statusTopic(const QString& sn);
/// Every box's answers, for the relay.
inline constexpr char kAnyAckTopic[] = "ambrel/box/+/ack";

/// The SN of an ack topic; empty for any other topic.
QString snOfAckTopic(const QByteArray& topic);

inline constexpr char kStateOnline[] = "online";
inline constexpr char kStateOffline[] = "offline";
