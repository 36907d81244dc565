/*
 * Pairs a sent message's topic with the broker's answer, whichever call comes first: the first
 * leaves its half under the message id and the second takes it out, and one mutex spans each
 * look-up and store, so two calls can't both find nothing.
 */
#include "mqtt/unansweredtopics.h"

namespace {

/// Ids never answered (a lost connection) or answers never claimed are forgotten beyond this.
constexpr qsizetype kMaxKept = 256;

template <typename Value> void insertBounded(QHash<int, Value>& hash, int mid, const Value& value)
{
    // The whole table goes, not the oldest entry: with 256 kept, the next insert leaves one.
    if (hash.size() >= kMaxKept)
        hash.clear();
    hash.insert(mid, value);
}

} // namespace

std::optional<int> UnansweredTopics::note(int mid, const QByteArray& topic)
{
    std::lock_guard lock(m_mutex);
    if (const auto early = m_earlyAnswers.constFind(mid); early != m_earlyAnswers.cend()) {
        // Copied first, since the erase ends the iterator.
        const int reason = *early;
        m_earlyAnswers.erase(early);
        return reason;
    }
    insertBounded(m_topics, mid, topic);
    return std::nullopt;
}

std::optional<QByteArray> UnansweredTopics::answer(int mid, int reason)
{
    std::lock_guard lock(m_mutex);
    if (const auto topic = m_topics.constFind(mid); topic != m_topics.cend()) {
        const QByteArray found = *topic;
        m_topics.erase(topic);
        return found;
    }
    insertBounded(m_earlyAnswers, mid, reason);
    return std::nullopt;
}
