/*
 * Wraps PendingOrders, whose end function carries only a bool, and passes the status itself
 * through m_answers under the question's id. settle stores it there, and the function registered
 * by add takes it out before telling the caller.
 */
#include "service/pendingquestions.h"

PendingQuestions::PendingQuestions(std::chrono::milliseconds timeout)
    : m_waiting(timeout)
{}

void PendingQuestions::add(const QString& id, const QString& sn, const MacAddress& mac, Done done)
{
    m_waiting.add(id, sn, mac, [this, id, done = std::move(done)](bool answered) {
        std::optional<BoxStatus> answer;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_answers.constFind(id);
            if (it != m_answers.cend()) {
                if (answered)
                    answer = *it;
                m_answers.erase(it);
            }
        }
        done(answer);
    });
}

bool PendingQuestions::settle(const QString& id, const QString& sn, const MacAddress& mac,
                              BoxStatus status)
{
    {
        std::lock_guard lock(m_mutex);
        m_answers.insert(id, status);
    }
    // m_mutex must be free here: the function this call runs locks it.
    if (m_waiting.settle(id, sn, mac, true))
        return true;
    // Nothing was settled here, so the answer must not stay behind.
    std::lock_guard lock(m_mutex);
    m_answers.remove(id);
    return false;
}

bool PendingQuestions::fail(const QString& id)
{
    return m_waiting.fail(id);
}

void PendingQuestions::shutdown()
{
    m_waiting.shutdown();
}
