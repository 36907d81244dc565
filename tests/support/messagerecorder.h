#pragma once

#include "gui/common/messagebox.h"

#include <QList>
#include <QString>

/// Answers every message box while it lives and remembers what was shown.
class MessageRecorder
{
public:
    struct Message
    {
        QString text;
        MessageIcon icon;
        bool operator==(const Message&) const = default;
    };

    MessageRecorder();
    ~MessageRecorder();

    /// Runs, for each shown message, after it was recorded (a test can act as the user would).
    void onMessage(std::function<void(const Message&)> action) { m_action = std::move(action); }

    /// What the next questions are answered: the answer's position among the buttons.
    void setAnswer(int answer) { m_answer = answer; }

    const QList<Message>& messages() const { return m_messages; }
    void clear() { m_messages.clear(); }

private:
    QList<Message> m_messages;
    std::function<void(const Message&)> m_action;
    int m_answer = 0;
};

QDebug operator<<(QDebug debug, const MessageRecorder::Message& message);
