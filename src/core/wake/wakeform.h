#pragma once

#include "core/list/deliveryoptions.h"

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The form a power-on request carries: "sn=<SN>&mac=<MAC>", application/x-www-form-urlencoded,
// and for a computer with delivery options "&port=<port>&password=<SecureOn>", each only when set.
// Relays that know no more than sn and mac pass the others over.
// The window writes it and the relay reads it; both directions live here, so that they can't
// drift apart.

/// A value encoded as application/x-www-form-urlencoded wants it: letters, digits and "*-._" as
/// they are, a space as '+', every other byte of its UTF-8 as %XX.
QByteArray formEncode(const QString& value);

/// The request body "sn=<SN>&mac=<MAC>", both values form-encoded. A hyphenated MAC and an SN of
/// letters and digits come out unchanged.
QByteArray makeWakeupForm(const QString& snCode, const QString& mac);
/// As above, followed by the port and the password of options when they are set (the box sends
/// to its own LAN's broadcast, so the destination is not sent).
QByteArray makeWakeupForm(const QString& snCode, const QString& mac,
                          const DeliveryOptions& options);

struct WakeForm
{
    QString sn;
    QString mac;
    /// 0 when the form names none.
    int port = 0;
    /// Empty when the form names none.
    QString password = {};
};

enum class WakeFormFault
{
    None,
    MissingSn,
    MissingMac,
    RepeatedField, ///< sn or mac more than once: which one counts would be a guess
    BadEncoding,   ///< '%' without two hex digits, bytes that are not UTF-8, or a byte-order mark
    BadPort,       ///< a port that is not a whole number from 1 to 65535
    BadPassword,   ///< a password that is no SecureOn password
};

/// Reads both fields, and the optional port and password, '+' as a space and %XX as its byte;
/// other fields are passed over. Nothing,
/// with fault set, for a form that does not say plainly which box and which MAC.
std::optional<WakeForm> parseWakeForm(QByteArrayView body, WakeFormFault& fault);
