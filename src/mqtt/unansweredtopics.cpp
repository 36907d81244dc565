#include "mqtt/unansweredtopics.h"

namespace {

/// Ids never answered (a lost connection) or answers never claimed are forgotten beyond this.
constexpr qsizetype kMaxKept = 256;

template <typename Value> void insertBounded(QHash<int, Value>& hash, int nMid, const Value& value)
{
    if (hash.size() >= kMaxKept)
        hash.clear();
    hash.insert(nMid, value);
}

} // namespace

std::optional<int> UnansweredTopics::note(int nMid, const QByteArray& topic)
{
    std::lock_guard lock(m_mutex);
    if (const auto early = m_earlyAnswers.constFind(nMid); early != m_earlyAnswers.cend()) {
        const int nReason = *early;
        m_earlyAnswers.erase(early);
        return nReason;
    }
    insertBounded(m_topics, nMid, topic);
    return std::nullopt;
}

std::optional<QByteArray> UnansweredTopics::answer(int nMid, int nReason)
{
    std::lock_guard lock(m_mutex);
    if (const auto topic = m_topics.constFind(nMid); topic != m_topics.cend()) {
        const QByteArray found = *topic;
        m_topics.erase(topic);
        return found;
    }
    insertBounded(m_earlyAnswers, nMid, nReason);
    return std::nullopt;
}
