/*
 * Turns one ack-topic message into the end of a waiting question or order. The topic gives the SN,
 * the payload decides between status answer and wake ack, and the matching settle() gets the id,
 * SN and parsed MAC. Whatever can't be read is dropped without a log line.
 */
#include "service/boxanswers.h"

#include "service/logline.h"
#include "service/pendingorders.h"
#include "service/pendingquestions.h"
#include "service/statusmessages.h"
#include "service/topics.h"
#include "service/wakemessages.h"

void settleFromBox(PendingOrders& orders, PendingQuestions& questions, const QByteArray& topic,
                   const QByteArray& payload)
{
    const QString sn = snOfAckTopic(topic);
    if (sn.isEmpty())
        return;
    if (isStatusAnswer(payload)) {
        const std::optional<StatusAnswer> answer = decodeStatusAnswer(payload);
        const std::optional<MacAddress> mac = answer ? parseMacAddress(answer->mac) : std::nullopt;
        if (mac)
            questions.settle(answer->id, sn, *mac, answer->status);
        return;
    }
    const std::optional<WakeAck> ack = decodeWakeAck(payload);
    if (!ack)
        return;
    const std::optional<MacAddress> mac = parseMacAddress(ack->mac);
    // settle() runs first, so a refusal is logged only when it returned true, not for every ack
    // that arrives.
    if (mac && orders.settle(ack->id, sn, *mac, ack->ok) && !ack->ok)
        logLine(LogLevel::Warning,
                QStringLiteral("box %1 sent nothing for %2: %3")
                    .arg(maskedSn(sn), formatMacAddress(*mac), wakeRefusalText(ack->why)));
}
