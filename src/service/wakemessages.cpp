/*
 * Writes and reads the JSON of wake orders and their acks, and makes order ids. Both decoders
 * begin with readObject, which checks the size, the id and that mac is a string. An order is then
 * held to strict rules, and one bad field refuses it whole; an ack is read leniently, with a
 * missing or odd field meaning failure or no reason. The MAC itself is passed on as text,
 * unchecked.
 */
#include "service/wakemessages.h"

#include "base/secureon.h"
#include "service/topics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

constexpr qsizetype kMaxIdLength = 64;

/// Whole milliseconds as JSON carries them: doubles hold every such time to the year 285,000.
std::optional<qint64> readMs(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested first because converting a double too large for qint64 is undefined. The
    // last test refuses fractions: 1.5 becomes 1, which is not 1.5. Up to 9e15 a double still
    // holds every whole number.
    if (number < 0 || number > 9e15 || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

struct RefusalName
{
    WakeRefusal why;
    QLatin1StringView name;
};
// Read in both directions, by encodeWakeAck and decodeWakeAck. None has no row, so an ack without
// a refusal carries no "why".
constexpr RefusalName kRefusalNames[] = {
    {WakeRefusal::UnreadableMac, QLatin1StringView("unreadable-mac")},
    {WakeRefusal::NotAllowed, QLatin1StringView("not-allowed")},
    {WakeRefusal::NothingSent, QLatin1StringView("nothing-sent")},
};

std::optional<QJsonObject> readObject(const QByteArray& payload)
{
    // Tested before parsing, so that an oversized payload costs no parse.
    if (payload.size() > kMaxWakeMessageBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1StringView("id"));
    const QJsonValue mac = object.value(QLatin1StringView("mac"));
    // The id must have 1 to 64 characters. The mac may be any string, even an empty one, so that
    // an order with an unreadable MAC still decodes and can be refused by name.
    if (!id.isString() || id.toString().isEmpty() || id.toString().size() > kMaxIdLength ||
        !mac.isString())
        return std::nullopt;
    return object;
}

// The optional port and SecureOn password of an order: absent, or usable as they stand.
bool readDeliveryFields(const QJsonObject& object, WakeOrder& order)
{
    const QJsonValue port = object.value(QLatin1StringView("port"));
    // Undefined means the key is absent. A JSON null is present but no number, so it refuses the
    // order.
    if (!port.isUndefined()) {
        const double number = port.toDouble(-1);
        // The range comes before the conversion to int, which is undefined for a number that does
        // not fit. 9.5 fails the last test, as it becomes 9.
        if (!port.isDouble() || number < 1 || number > 65535 || number != double(int(number)))
            return false;
        order.port = int(number);
    }
    const QJsonValue password = object.value(QLatin1StringView("password"));
    if (!password.isUndefined()) {
        // The parse only tests the password; the order keeps the text as it came.
        if (!password.isString() || !parseSecureOnText(password.toString().toStdString()))
            return false;
        order.password = password.toString();
    }
    return true;
}

} // namespace

QByteArray encodeWakeOrder(const WakeOrder& order)
{
    QJsonObject object{{QLatin1StringView("id"), order.id},
                       {QLatin1StringView("mac"), order.mac},
                       {QLatin1StringView("issued"), order.issuedMs},
                       {QLatin1StringView("expires"), order.expiresMs}};
    if (!order.replyTo.isEmpty())
        object.insert(QLatin1StringView("reply"), order.replyTo);
    // Left out when unset, because readDeliveryFields accepts a missing port but refuses 0.
    if (order.port > 0)
        object.insert(QLatin1StringView("port"), order.port);
    if (!order.password.isEmpty())
        object.insert(QLatin1StringView("password"), order.password);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray encodeWakeAck(const WakeAck& ack)
{
    QJsonObject object{{QLatin1StringView("id"), ack.id},
                       {QLatin1StringView("mac"), ack.mac},
                       {QLatin1StringView("ok"), ack.ok}};
    for (const RefusalName& refusal : kRefusalNames) {
        if (refusal.why == ack.why)
            object.insert(QLatin1StringView("why"), refusal.name);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString wakeRefusalText(WakeRefusal why)
{
    switch (why) {
    case WakeRefusal::UnreadableMac:
        return QStringLiteral("unreadable MAC");
    case WakeRefusal::NotAllowed:
        return QStringLiteral("MAC not on the box's allow-list (AllowedMacs)");
    case WakeRefusal::NothingSent:
        return QStringLiteral("no packet could be sent");
    case WakeRefusal::None:
        break;
    }
    return QStringLiteral("no reason given");
}

std::optional<WakeOrder> decodeWakeOrder(const QByteArray& payload)
{
    const std::optional<QJsonObject> object = readObject(payload);
    if (!object)
        return std::nullopt;
    const std::optional<qint64> issued = readMs(*object, QLatin1StringView("issued"));
    const std::optional<qint64> expires = readMs(*object, QLatin1StringView("expires"));
    // Equal times pass, a negative life does not. The subtraction can't overflow, as readMs keeps
    // both times between 0 and 9e15.
    if (!issued || !expires || *expires < *issued || *expires - *issued > kMaxOrderLifeMs)
        return std::nullopt;
    // The box's answer goes to a topic made of it: nothing else may reach another topic.
    const QJsonValue reply = object->value(QLatin1StringView("reply"));
    if (!reply.isUndefined() && (!reply.isString() || !isReplyId(reply.toString())))
        return std::nullopt;
    // An absent reply turns into an empty string here, which encodeWakeOrder in turn leaves out.
    WakeOrder order{object->value(QLatin1StringView("id")).toString(),
                    object->value(QLatin1StringView("mac")).toString(), *issued, *expires,
                    reply.toString()};
    if (!readDeliveryFields(*object, order))
        return std::nullopt;
    return order;
}

std::optional<WakeAck> decodeWakeAck(const QByteArray& payload)
{
    const std::optional<QJsonObject> object = readObject(payload);
    if (!object)
        return std::nullopt;
    // Only a plain true is success; the reason is one of the known names or none.
    WakeAck ack{object->value(QLatin1StringView("id")).toString(),
                object->value(QLatin1StringView("mac")).toString(),
                object->value(QLatin1StringView("ok")).toBool(false), WakeRefusal::None};
    const QString why = object->value(QLatin1StringView("why")).toString();
    // A name not in the table leaves the reason at None and the ack still counts, so an unfamiliar
    // reason does not lose the answer.
    for (const RefusalName& refusal : kRefusalNames) {
        if (why == refusal.name)
            ack.why = refusal.why;
    }
    return ack;
}

// Four random 32-bit words make 16 bytes and so 32 hex digits, well within kMaxIdLength. The ids
// come from the system's generator, so they neither count up nor need any state kept between runs.
QString newOrderId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // The size is passed along because the random bytes may include zeros, at which a plain C
    // string would end.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}
