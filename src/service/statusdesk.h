#pragma once

#include "core/list/macaddress.h"
#include "service/boxconfig.h"
#include "service/orderfreshness.h"
#include "service/statusmessages.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <QList>
#include <thread>

/// The box's answers to status questions. A MAC off the allow-list, or one that can't be read,
/// is answered unknown at once and never probed. Any one MAC is probed at most once in
/// kProbeGap, however many ask: a question within that time gets the last answer, and one that
/// comes while its MAC is being probed waits for that probe. Probes run on a thread of the desk's
/// own, so that wake orders never wait for them; each question is answered as soon as its probe
/// ends, unless its deadline has passed by then.
class StatusDesk final
{
public:
    using Clock = std::chrono::steady_clock;
    /// Sends one answer; called on the thread that asks, or on the desk's own.
    using Answer = std::function<void(const StatusAnswer& answer)>;
    /// Probes the MACs given (see ComputerCheck); called on the desk's own thread.
    using Check = std::function<std::map<MacAddress, BoxStatus>(const QList<MacAddress>& macs)>;

    static constexpr std::chrono::seconds kProbeGap{5};

    StatusDesk(const BoxConfig& config, Check check, Answer answer);
    ~StatusDesk();
    Q_DISABLE_COPY_MOVE(StatusDesk)

    /// A question as it came from the broker; arrivedMs is the box's wall clock. Questions past
    /// their deadline are dropped unanswered, as late orders are. For one thread at a time.
    void ask(const StatusQuestion& question, qint64 arrivedMs);
    /// Probes started so far.
    int probes() const;

private:
    struct Waiting
    {
        QString id;
        QString mac;
        Clock::time_point deadline;
        QString replyTo;
    };
    struct Entry
    {
        std::optional<BoxStatus> last;
        Clock::time_point probed;
        bool busy = false;
        QList<Waiting> waiting;
    };
    void run();
    void forgetOldEntries(Clock::time_point now);

    const BoxConfig m_config;
    const Check m_check;
    const Answer m_answer;
    OrderFreshness m_freshness;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<MacAddress, Entry> m_entries;
    QList<MacAddress> m_queue;
    int m_probes = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
