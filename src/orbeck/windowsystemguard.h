#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

/// While it lives, a window system that can't be reached (no display, no platform plugin) ends
/// the program with one line on standard error and exit code 1, instead of Qt's abort with its
/// advice on reinstalling. Qt's warnings on the way are held back and, once the application
/// object stands, passed on as they came.
class WindowSystemGuard final
{
public:
    WindowSystemGuard();
    ~WindowSystemGuard();
    Q_DISABLE_COPY_MOVE(WindowSystemGuard)

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler m_previous;
};
