/*
 * Catches Qt's messages while the application object is being built. The constructor installs
 * handle(), which queues them in a list shared under a mutex or, on a fatal one, prints a single
 * line and exits. The destructor replays the queue.
 */
#include "orbeck/windowsystemguard.h"

#include "core/strings/stringtable.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QString text;
};

std::mutex g_mutex;
QList<HeldMessage> g_held;

} // namespace

WindowSystemGuard::WindowSystemGuard()
    : m_previous(qInstallMessageHandler(&WindowSystemGuard::handle))
{}

WindowSystemGuard::~WindowSystemGuard()
{
    // Restored before the replay: with handle() still installed, qt_message_output would come back
    // to it and block on the mutex held here.
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(g_mutex);
    for (const HeldMessage& message : std::as_const(g_held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    g_held.clear();
}

void WindowSystemGuard::handle(QtMsgType type, const QMessageLogContext& context,
                               const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n",
                     loadString(StringId::IDS_NO_DISPLAY).toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::lock_guard lock(g_mutex);
    g_held.append({type, QByteArray(context.category ? context.category : ""), text});
}
