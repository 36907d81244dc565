#pragma once

#include "core/wake/wakeform.h"

#include <QByteArray>
#include <QString>

// The remote road of the power-on command: where it posts (the form itself is in wakeform.h) and
// what the reply means.

/// The service's path, used as the request's path and in its Referer.
inline constexpr char kWakeupPath[] = "/pc/do_zelWakeup";

enum class WakeReply
{
    Other,   ///< anything else, also the empty reply of a failed exchange: nothing is shown
    Error,   ///< exactly the error word
    Success, ///< exactly the success word
};

/// Compares the whole reply, byte for byte and case-sensitively, with the string table's error
/// word, then with its success word.
WakeReply classifyWakeReply(const QByteArray& response);
