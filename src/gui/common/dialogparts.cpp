/*
 * Small helpers for building dialogs; a button gets its parent at construction, so Qt deletes it
 * along with that parent.
 */
#include "gui/common/dialogparts.h"

#include <QPushButton>

Qt::WindowFlags dialogWindowFlags()
{
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

QPushButton* makeButton(StringId text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(loadString(text), parent);
    button->setObjectName(objectName);
    return button;
}
