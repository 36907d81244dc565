#pragma once

#include "core/strings/stringtable.h"

#include <functional>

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

void Show(QWidget* parent, const QString& text, MessageIcon icon);
void Show(QWidget* parent, StringId id, MessageIcon icon);

/// Tests answer boxes here: while a handler is set, it receives each message instead of a box.
using Handler = std::function<void(const QString& text, MessageIcon icon)>;
void SetHandler(Handler handler);

} // namespace MessageBox
