#pragma once

#include "base/localroad.h"
#include "base/packetbroadcast.h"
#include "core/list/macaddress.h"

#include <QByteArray>
#include <QList>
#include <QString>

class PacketSender;

// The local road (see base/localroad.h) for callers that hold a PacketSender and Qt types.

/// What one local address did with one packet.
struct PacketSent
{
    QByteArray localAddress;
    SendOutcome outcome;
    /// The system's error number when it was not sent; 0 when there is none.
    int error = 0;
};

/// sendFromEverySource through sender: the packet for etherAddr from each source, repeat rounds,
/// repeatGap apart. A failed send does not stop the others. Every send in the order made.
QList<PacketSent> wakeLocally(PacketSender& sender, const MacAddress& etherAddr,
                              const LocalWakeOptions& options = {});

/// What went wrong with the sends of one wake, in the words orbeck-cli and the window both use,
/// naming the computer by label: no local address at all, or the sources whose send failed.
/// Empty when every send went out.
QString sendFailureText(const QString& label, const QList<PacketSent>& sent);
