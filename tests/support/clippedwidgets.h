#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

/// The labels and buttons of a window that are smaller than their own size hint, by object name:
/// their text would be cut off on screen.
inline QStringList clippedWidgets(const QWidget& window)
{
    QStringList clipped;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!qobject_cast<const QPushButton*>(w) && !qobject_cast<const QLabel*>(w))
            continue;
        if (w->width() < w->sizeHint().width() || w->height() < w->sizeHint().height())
            clipped << w->objectName();
    }
    return clipped;
}
