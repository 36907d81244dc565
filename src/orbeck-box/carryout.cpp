/*
 * Turns one order into an acknowledgement and a log line through three gates: the MAC must parse,
 * the configuration must allow it, and at least one source must send. The gate that fails sets the
 * refusal reason, and the first two return before the outlet is touched.
 */
#include "orbeck-box/carryout.h"

#include "base/localroad.h"
#include "base/packetoutlet.h"
#include "base/secureon.h"
#include "core/list/macaddress.h"

#include <algorithm>

WakeAck carryOutOrder(const WakeOrder& order, const BoxConfig& config, PacketOutlet& outlet,
                      QString& logLine)
{
    WakeAck ack{order.id, order.mac, false};
    const std::optional<MacAddress> mac = parseMacAddress(order.mac);
    if (!mac) {
        logLine = QStringLiteral("order %1: unreadable MAC, nothing sent").arg(order.id);
        ack.why = WakeRefusal::UnreadableMac;
        return ack;
    }
    if (!config.allows(*mac)) {
        logLine = QStringLiteral("order %1: %2 is not on the allow-list, nothing sent")
                      .arg(order.id, formatMacAddress(*mac));
        ack.why = WakeRefusal::NotAllowed;
        return ack;
    }
    // The computer's own port and password, when the order brings them; the destination stays
    // the box's: it is on the computer's LAN.
    LocalWakeOptions options;
    // Zero or a negative port counts as none given: port 0 with a wakePort of 9 sends to 9.
    options.port = order.port > 0 ? static_cast<std::uint16_t>(order.port) : config.wakePort;
    options.password = parseSecureOnText(order.password.toStdString());
    const std::vector<SourceSend> sent = sendFromEverySource(outlet, *mac, options);
    const auto sentCount = std::count_if(sent.cbegin(), sent.cend(), [](const SourceSend& one) {
        return one.outcome == SendOutcome::Sent;
    });
    // One packet is enough: 1 sent from 3 sources is ok, while 0 of 3, or no source at all, is
    // NothingSent.
    ack.ok = sentCount > 0;
    if (!ack.ok)
        ack.why = WakeRefusal::NothingSent;
    logLine = QStringLiteral("order %1: woke %2 from %3 of %4 local addresses to port %5")
                  .arg(order.id, formatMacAddress(*mac))
                  .arg(sentCount)
                  .arg(sent.size())
                  .arg(options.port);
    return ack;
}
