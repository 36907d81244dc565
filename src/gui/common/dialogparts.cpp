#include "gui/common/dialogparts.h"

#include <QPushButton>

Qt::WindowFlags DialogWindowFlags()
{
    return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
}

QPushButton* MakeButton(StringId text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(LoadString(text), parent);
    button->setObjectName(objectName);
    return button;
}
