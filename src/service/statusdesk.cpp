/*
 * Answers questions about whether a computer is up, from a recent result or by a probe on a thread
 * of its own. ask() settles late, refused and recently probed questions itself; the others wait in
 * their MAC's entry while the MAC is queued. run() takes the whole queue as one batch, probes it,
 * stores the results and answers those who waited. m_mutex guards the entries, the queue, the
 * probe count and the stop flag, and both callbacks run with it released.
 */
#include "service/statusdesk.h"

#include "service/logline.h"
#include "service/topics.h"

namespace {

/// Entries kept before those no longer fresh are forgotten: an empty allow-list lets any MAC be
/// asked about.
constexpr size_t kKeptEntries = 256;

} // namespace

// m_thread is the last member, so all that run() uses is built before the thread starts; a member
// declared after it would break that.
StatusDesk::StatusDesk(const BoxConfig& config, Check check, Answer answer)
    : m_config(config)
    , m_check(std::move(check))
    , m_answer(std::move(answer))
    , m_thread([this] { run(); })
{}

// A batch being probed is finished and answered before run() sees the flag, so the join can take
// as long as a probe. MACs still queued then are given up, and their questions stay unanswered.
StatusDesk::~StatusDesk()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

int StatusDesk::probes() const
{
    std::lock_guard lock(m_mutex);
    return m_probes;
}

void StatusDesk::ask(const StatusQuestion& question, qint64 arrivedMs)
{
    const OrderFreshness::Verdict verdict =
        m_freshness.judge(question.issuedMs, question.expiresMs, arrivedMs);
    if (!verdict.fresh) {
        logLine(LogLevel::Warning, QStringLiteral("status question %1: came %2 ms late, dropped")
                                       .arg(question.id)
                                       .arg(verdict.lateMs));
        return;
    }
    const std::optional<MacAddress> mac = parseMacAddress(question.mac);
    if (!mac || !m_config.allows(*mac)) {
        logLine(
            QStringLiteral("status question %1: %2, answered unknown")
                .arg(question.id,
                     mac ? QStringLiteral("%1 is not on the allow-list").arg(formatMacAddress(*mac))
                         : QStringLiteral("unreadable MAC")));
        m_answer({question.id, question.mac, BoxStatus::Unknown, question.replyTo});
        return;
    }
    const Clock::time_point now = Clock::now();
    // What is left of the question's life, counted from now on the steady clock, so that a wall
    // clock set meanwhile does not move the deadline. Issued at 1000, expiring at 4000 and 200 ms
    // late leaves 2800 ms.
    const auto life =
        std::chrono::milliseconds(question.expiresMs - question.issuedMs - verdict.lateMs);
    std::optional<BoxStatus> cached;
    {
        std::lock_guard lock(m_mutex);
        // Must come before the entry is looked up: a new entry is neither busy nor fresh, so
        // clearing afterwards could erase the one that entry refers to.
        forgetOldEntries(now);
        Entry& entry = m_entries[*mac];
        if (!entry.busy && entry.last && now - entry.probed < kProbeGap) {
            cached = entry.last;
        } else {
            entry.waiting.append({question.id, question.mac, now + life, question.replyTo});
            // Only the first question queues the MAC. busy stays set until the result is stored,
            // which keeps the MAC from being queued twice and its entry from being forgotten while
            // questions wait in it.
            if (!entry.busy) {
                entry.busy = true;
                m_queue.append(*mac);
                m_changed.notify_all();
            }
        }
    }
    if (cached)
        m_answer({question.id, question.mac, *cached, question.replyTo});
}

void StatusDesk::forgetOldEntries(Clock::time_point now)
{
    if (m_entries.size() < kKeptEntries)
        return;
    std::erase_if(m_entries, [&](const auto& item) {
        return !item.second.busy && now - item.second.probed >= kProbeGap;
    });
}

void StatusDesk::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.isEmpty(); });
        if (m_stopping)
            return;
        const QList<MacAddress> macs = std::exchange(m_queue, {});
        const Clock::time_point started = Clock::now();
        // The gap counts from the start of the probe: one that starts at 10 s and ends at 12 s
        // serves questions until 15 s.
        for (const MacAddress& mac : macs)
            m_entries[mac].probed = started;
        ++m_probes;
        lock.unlock();
        // Probed without the lock, so that ask() can go on answering and queueing; what it queues
        // meanwhile makes the next batch.
        const std::map<MacAddress, BoxStatus> statuses = m_check(macs);
        lock.lock();
        QList<StatusAnswer> answers;
        int late = 0;
        const Clock::time_point now = Clock::now();
        for (const MacAddress& mac : macs) {
            Entry& entry = m_entries[mac];
            const auto found = statuses.find(mac);
            // A MAC the check left out counts as unknown, and that result is kept for the gap like
            // any other.
            entry.last = found == statuses.end() ? BoxStatus::Unknown : found->second;
            entry.busy = false;
            for (const Waiting& waiting : std::as_const(entry.waiting)) {
                if (now < waiting.deadline)
                    answers.append({waiting.id, waiting.mac, *entry.last, waiting.replyTo});
                else
                    ++late;
            }
            entry.waiting.clear();
            logLine(LogLevel::Debug, QStringLiteral("%1 probed: %2")
                                         .arg(formatMacAddress(mac), statusName(*entry.last)));
        }
        lock.unlock();
        if (late > 0)
            logLine(LogLevel::Warning,
                    QStringLiteral("%1 status questions were past their deadline once their probe "
                                   "ended: not answered (the next one within %2 s is answered "
                                   "at once)")
                        .arg(late)
                        .arg(kProbeGap.count()));
        for (const StatusAnswer& answer : std::as_const(answers))
            m_answer(answer);
        lock.lock();
    }
}
