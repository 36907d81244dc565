#pragma once

#include <optional>
#include <QByteArrayView>
#include <QString>

// The form a power-on request carries: "sn=<SN>&mac=<MAC>", application/x-www-form-urlencoded.

struct WakeForm
{
    QString sn;
    QString mac;
};

enum class WakeFormFault
{
    None,
    MissingSn,
    MissingMac,
    RepeatedField, ///< sn or mac more than once: which one counts would be a guess
    BadEncoding,   ///< '%' without two hex digits, bytes that are not UTF-8, or a byte-order mark
};

/// Reads both fields, '+' as a space and %XX as its byte; other fields are passed over. Nothing,
/// with fault set, for a form that does not say plainly which box and which MAC.
std::optional<WakeForm> ParseWakeForm(QByteArrayView body, WakeFormFault& fault);
