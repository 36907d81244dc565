#pragma once

#include <mutex>
#include <optional>
#include <QByteArray>
#include <QHash>

/// The topics of subscriptions that the broker has not answered yet, by message id,
/// so that its answer can name the topic. The answer comes on the connection's thread and may
/// come before the sending thread has noted the id; it then waits here for the note.
class UnansweredTopics final
{
public:
    /// Notes the topic of a message just sent; the broker's answer if it came first.
    std::optional<int> note(int mid, const QByteArray& topic);
    /// The topic of the answered message if it was noted; else keeps the answer for note().
    std::optional<QByteArray> answer(int mid, int reason);

private:
    std::mutex m_mutex;
    QHash<int, QByteArray> m_topics;
    QHash<int, int> m_earlyAnswers;
};
