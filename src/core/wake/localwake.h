#pragma once

#include "base/packetbroadcast.h"
#include "core/wake/macaddress.h"

#include <chrono>
#include <QByteArray>
#include <QList>
#include <QString>

class PacketSender;

/// How the local road sends. The defaults are the window's: one packet from every local IPv4
/// address to the limited broadcast on the wake port.
struct LocalWakeOptions
{
    quint16 nPort = 9;
    /// Dotted IPv4: the limited broadcast, a directed broadcast such as 192.168.1.255 (which a
    /// router may forward), or one computer's own address.
    QByteArray destination = kLimitedBroadcast;
    /// Dotted local addresses to send from; empty: every local address.
    QList<QByteArray> sources;
    /// How many times each packet goes out, for networks that drop one.
    int nRepeat = 1;
    std::chrono::milliseconds repeatGap{100};
};

/// What one local address did with one packet.
struct PacketSent
{
    QByteArray localAddress;
    SendOutcome outcome;
    /// The system's error number when it was not sent; 0 when there is none.
    int nError = 0;
};

/// Sends the magic packet for etherAddr from each source, nRepeat rounds, repeatGap apart. A
/// failed send does not stop the others. Every send in the order made.
QList<PacketSent> WakeLocally(PacketSender& sender, const MacAddress& etherAddr,
                              const LocalWakeOptions& options = {});

/// What went wrong with the sends of one wake, in the words orbeck-cli and the window both use,
/// naming the computer by strLabel: no local address at all, or the sources whose send failed.
/// Empty when every send went out.
QString SendFailureText(const QString& strLabel, const QList<PacketSent>& sent);
