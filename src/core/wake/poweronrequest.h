#pragma once

#include <QByteArray>
#include <QString>

// The remote road of the power-on command: the form it posts and what the reply means.

/// The service's path, used as the request's path and in its Referer.
inline constexpr char kWakeupPath[] = "/pc/do_zelWakeup";

/// A value encoded as application/x-www-form-urlencoded wants it: letters, digits and "*-._" as
/// they are, a space as '+', every other byte of its UTF-8 as %XX.
QByteArray FormEncode(const QString& strValue);

/// The request body "sn=<SN>&mac=<MAC>", both values form-encoded. A hyphenated MAC and an SN of
/// letters and digits come out unchanged.
QByteArray MakeWakeupForm(const QString& strSNCode, const QString& strMAC);

enum class WakeReply
{
    Other,   ///< anything else, also the empty reply of a failed exchange: nothing is shown
    Error,   ///< exactly the error word
    Success, ///< exactly the success word
};

/// Compares the whole reply, byte for byte and case-sensitively, with the string table's error
/// word, then with its success word.
WakeReply ClassifyWakeReply(const QByteArray& csResponse);
