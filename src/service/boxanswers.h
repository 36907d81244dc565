#pragma once

#include <QByteArray>

class PendingOrders;
class PendingQuestions;

/// One message on a box's ack topic, as the relay reads it: a status answer can end only a
/// question of that box, a wake ack only an order of it; anything else, or an answer to another
/// relay's order (several relays share the broker and each sees every ack), ends nothing.
void settleFromBox(PendingOrders& orders, PendingQuestions& questions, const QByteArray& topic,
                   const QByteArray& payload);
