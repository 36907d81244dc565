#pragma once

#include "service/wakemessages.h"

#include <optional>
#include <QByteArray>
#include <QString>

// The second thing a relay asks a box: is the computer with this MAC up on the box's LAN?
//   question: {"id":"<id>","mac":"00-11-22-33-44-55","issued":<ms>,"expires":<ms>}
//             on the box's status topic: the fields and checks of a wake order
//   answer:   {"id":"<id>","mac":"00-11-22-33-44-55","status":"online"}
//             on the ack topic the question names, beside the wake acks; "offline" and "unknown"
//             likewise
// An answer is told from a wake ack by its "status": a relay that knows only orders reads it as
// a failed ack whose id it never issued, and drops it.

/// What a box says about one computer.
enum class BoxStatus
{
    Online,
    Offline,
    /// Not on the box's allow-list, an unreadable MAC, or a box that can't tell (no LAN up).
    Unknown,
};

/// A question is a wake order in all but its topic.
using StatusQuestion = WakeOrder;

struct StatusAnswer
{
    QString id;
    QString mac;
    BoxStatus status = BoxStatus::Unknown;
    /// The question's "reply": where the answer goes; not part of the answer's text.
    QString replyTo{};
};

QByteArray encodeStatusAnswer(const StatusAnswer& answer);
/// Nothing for anything but an ack-shaped object whose "status" is one of the three names.
std::optional<StatusAnswer> decodeStatusAnswer(const QByteArray& payload);
/// Whether a payload on an ack topic is meant as a status answer (it has a "status", readable or
/// not): such a payload is never read as a wake ack.
bool isStatusAnswer(const QByteArray& payload);

/// "ONLINE", "OFFLINE" or "UNKNOWN": the relay's reply body.
QByteArray statusReplyWord(BoxStatus status);
/// "online", "offline" or "unknown": the word on the broker and in the logs.
QLatin1StringView statusName(BoxStatus status);
