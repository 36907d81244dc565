/*
 * Turns status answers into JSON and back, and gives the statuses their words. decodeStatusAnswer
 * leaves size, id and mac to decodeWakeAck and then looks for a known status word. isStatusAnswer
 * asks only whether there is a status at all, so a payload can pass it and still fail to decode.
 */
#include "service/statusmessages.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr BoxStatus kAllStatuses[] = {BoxStatus::Online, BoxStatus::Offline, BoxStatus::Unknown};

} // namespace

QLatin1StringView statusName(BoxStatus status)
{
    switch (status) {
    case BoxStatus::Online:
        return QLatin1StringView("online");
    case BoxStatus::Offline:
        return QLatin1StringView("offline");
    case BoxStatus::Unknown:
        break;
    }
    return QLatin1StringView("unknown");
}

QByteArray statusReplyWord(BoxStatus status)
{
    return QByteArray(statusName(status).data(), statusName(status).size()).toUpper();
}

QByteArray encodeStatusAnswer(const StatusAnswer& answer)
{
    const QJsonObject object{{QLatin1StringView("id"), answer.id},
                             {QLatin1StringView("mac"), answer.mac},
                             {QLatin1StringView("status"), statusName(answer.status)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<StatusAnswer> decodeStatusAnswer(const QByteArray& payload)
{
    // The id and mac rules are a wake ack's.
    const std::optional<WakeAck> ack = decodeWakeAck(payload);
    // A status answer carries no "ok", which decodeWakeAck reads as false rather than refusing, so
    // the answer still gets through.
    if (!ack)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    const QJsonValue status = object.value(QLatin1StringView("status"));
    for (const BoxStatus known : kAllStatuses) {
        // The word must match exactly: "Online" or a number gives nothing.
        if (status.isString() && status.toString() == statusName(known))
            return StatusAnswer{ack->id, ack->mac, known};
    }
    return std::nullopt;
}

bool isStatusAnswer(const QByteArray& payload)
{
    if (payload.size() > kMaxWakeMessageBytes)
        return false;
    // Unreadable JSON becomes an empty object, so the result is false.
    return QJsonDocument::fromJson(payload).object().contains(QLatin1StringView("status"));
}
