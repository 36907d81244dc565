#pragma once

#include "core/strings/stringtable.h"

#include <functional>
#include <QList>

class QWidget;

enum class MessageIcon
{
    Information,
    Error,
    Exclamation
};

/// Every message the program shows goes through here: a modal box with the OK button only and the
/// application's name as its caption.
namespace MessageBox {

void show(QWidget* parent, const QString& text, MessageIcon icon);
void show(QWidget* parent, StringId id, MessageIcon icon);

/// A question with a button for each answer; the answer's position in buttons. Closing the box
/// gives the last answer.
int ask(QWidget* parent, StringId id, MessageIcon icon, const QList<StringId>& buttons);

/// Tests answer boxes here: while a handler is set, it receives each message instead of a box,
/// questions too, and gives the answer to a question (ignored for a plain message).
using Handler = std::function<int(const QString& text, MessageIcon icon)>;
void setHandler(Handler handler);

} // namespace MessageBox
