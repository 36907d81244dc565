#pragma once

#include "service/pendingorders.h"
#include "service/statusmessages.h"

#include <functional>
#include <mutex>
#include <optional>
#include <QHash>

/// The relay's status questions that wait for their box: a table apart from the wake orders', so
/// that an answer can only end a question and an ack only an order. Each ends exactly once, with
/// the box's answer, or with nothing when its time is up or at shutdown.
class PendingQuestions final
{
public:
    using Done = std::function<void(std::optional<BoxStatus> answer)>;

    explicit PendingQuestions(std::chrono::milliseconds timeout);
    Q_DISABLE_COPY_MOVE(PendingQuestions)

    void add(const QString& id, const QString& sn, const MacAddress& mac, Done done);
    /// An answer from box sn; ends the question only when its id, box and MAC all match. True
    /// when a question was ended.
    bool settle(const QString& id, const QString& sn, const MacAddress& mac, BoxStatus status);
    /// Ends one question without an answer, as when it could not be sent.
    bool fail(const QString& id);
    void shutdown();
    bool waitUntilEmpty(std::chrono::milliseconds most) { return m_waiting.waitUntilEmpty(most); }
    qsizetype size() const { return m_waiting.size(); }

private:
    std::mutex m_mutex;
    /// The answer of a question while its end is told: filled just before the question settles.
    QHash<QString, BoxStatus> m_answers;
    /// Declared last: its expiry thread may still call back while it is destroyed.
    PendingOrders m_waiting;
};
