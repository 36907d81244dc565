#pragma once

#include "service/boxconfig.h"
#include "service/wakemessages.h"

class PacketOutlet;

/// What the box does with one order: wakes its MAC on the local road, as the window does, from
/// every address the outlet gives to the order's port (else the box's wake port) with the order's
/// SecureOn password, if any, unless the allow-list says no or the MAC
/// can't be read. The acknowledgement is ok when at least one packet went out.
WakeAck carryOutOrder(const WakeOrder& order, const BoxConfig& config, PacketOutlet& outlet,
                      QString& logLine);
