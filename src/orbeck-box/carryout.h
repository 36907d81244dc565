#pragma once

#include "service/boxconfig.h"
#include "service/wakemessages.h"

class PacketSender;

/// What the box does with one order: wakes its MAC exactly as the window's local road does, from
/// every local IPv4 address to the wake port, unless the allow-list says no or the MAC can't be
/// read. The acknowledgement is ok when at least one packet went out.
WakeAck carryOutOrder(const WakeOrder& order, const BoxConfig& config, PacketSender& sender,
                      QString& logLine);
