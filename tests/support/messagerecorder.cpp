/*
 * Installs a message box handler that captures this object, so the recorder must outlive its use;
 * the destructor puts an empty handler in its place.
 */
#include "messagerecorder.h"

#include <QDebug>

MessageRecorder::MessageRecorder()
{
    MessageBox::setHandler([this](const QString& text, MessageIcon icon) {
        m_messages.append({text, icon});
        // Runs before m_answer is read, so the action can still choose this box's answer.
        if (m_action)
            m_action(m_messages.last());
        return m_answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageBox::setHandler({});
}

QDebug operator<<(QDebug debug, const MessageRecorder::Message& message)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Message(" << message.text << ", icon " << static_cast<int>(message.icon)
                    << ')';
    return debug;
}
