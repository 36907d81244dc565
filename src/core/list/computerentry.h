#pragma once

#include "core/list/deliveryoptions.h"

#include <QList>
#include <QString>

/// One computer of the list: its display name (the key), the MAC address text of its network
/// adapter and the serial of its power-on box (empty when it has none).
struct ComputerEntry
{
    QString name;
    QString mac;
    QString sn;
    /// Kept beside the list, not in its stored value (see computerlist.h).
    DeliveryOptions options = {};

    /// Only an entry with a name and a MAC is listed.
    bool isAccepted() const { return !name.isEmpty() && !mac.isEmpty(); }

    bool operator==(const ComputerEntry&) const = default;
};

using ComputerList = QList<ComputerEntry>;
