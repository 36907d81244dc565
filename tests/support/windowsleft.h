#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>

/// The top-level widgets still alive, by class and object name. A dialog test leaves none behind:
/// each is a window the user would still see, or one that leaked.
inline QStringList topLevelWidgetsLeft()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        left << QString::fromLatin1(widget->metaObject()->className()) + u' ' +
                    widget->objectName();
    return left;
}

/// For a suite's cleanup(): fails the test that left a window behind.
#define ORBECK_VERIFY_NO_WINDOW_LEFT()                                                             \
    QVERIFY2(topLevelWidgetsLeft().isEmpty(), qPrintable(topLevelWidgetsLeft().join(u", ")))
