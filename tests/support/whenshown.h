#pragma once

#include <functional>
#include <memory>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

/// Acts on the next modal dialog of type T as soon as it is shown, as the user would: the action
/// runs inside the dialog's own event loop. Gives up after timeoutMs without a dialog; a test that
/// expects no dialog at all stops the returned timer itself.
template <typename T>
QPointer<QTimer> whenShown(std::function<void(T*)> action, int timeoutMs = 5000)
{
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            action(dialog);
    });
    timer->start(10);
    return timer;
}
