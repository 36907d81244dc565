/*
 * Files answer times and box states into the counters, and writes those out as Prometheus text.
 * Box states come in on the thread that reads the broker, while render() runs on the metrics
 * server's. The set of online SNs stays with the first: after each change its size is stored in
 * m_boxesOnline, and render() reads only that.
 */
#include "orbeck-relay/relaymetrics.h"

#include "service/topics.h"

#include <QList>

namespace {

// These tables are indexed by the enums' values, so their order must follow the header's:
// OrderResult::RateLimited is 2 and reads rate_limited. A new enumerator also needs its count
// there raised, as that sizes the counters and ends the loops in render().
constexpr const char* kOrderResultNames[] = {"success", "error", "rate_limited", "refused"};
constexpr const char* kStatusAnswerNames[] = {"online", "offline", "unknown", "error"};
constexpr const char* kRefusalNames[] = {"rate_limited", "bad_request", "too_large", "not_found",
                                         "method_not_allowed"};
constexpr const char* kKindNames[] = {"order", "status"};

/// The SN of "ambrel/box/<SN>/state"; empty for any other topic.
QString snOfStateTopic(const QByteArray& topic)
{
    const QList<QByteArray> parts = topic.split('/');
    if (parts.size() != 4 || parts[0] != "ambrel" || parts[1] != "box" || parts[3] != "state")
        return {};
    const QString sn = QString::fromLatin1(parts[2]);
    return isBoxSn(sn) ? sn : QString();
}

void header(QByteArray& text, const char* name, const char* type, const char* help)
{
    text += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
}

// Gives a line such as: orbeck_relay_orders_total{result="success"} 3. Without labels the braces
// go too. Label values are not escaped here, which holds while they come from the fixed tables and
// bounds above.
void sample(QByteArray& text, const char* name, const QByteArray& labels, quint64 value)
{
    text += name;
    if (!labels.isEmpty())
        text += '{' + labels + '}';
    text += ' ' + QByteArray::number(value) + '\n';
}

QByteArray bound(double seconds)
{
    return QByteArray::number(seconds, 'g', 6);
}

} // namespace

void RelayMetrics::observeAnswer(Kind kind, std::chrono::steady_clock::duration took)
{
    const double seconds = std::chrono::duration<double>(took).count();
    Histogram& histogram = m_answerTimes[int(kind)];
    size_t bucket = 0;
    // A time equal to a bound stays in that bound's bucket, as "le" means less or equal. 4 ms
    // stops at index 2 (0.005), 7 ms at index 3 (0.01), and 6 s runs past all the bounds to index
    // 12, the extra bucket.
    while (bucket < kBucketBounds.size() && seconds > kBucketBounds[bucket])
        ++bucket;
    add(histogram.buckets[bucket]);
    // Kept in whole microseconds, so that an integer atomic can add it up; render() turns it back
    // into seconds.
    histogram.sumMicroseconds.fetch_add(
        quint64(std::chrono::duration_cast<std::chrono::microseconds>(took).count()), relaxed);
}

void RelayMetrics::brokerConnected()
{
    // A box whose retained state was removed while the relay was away sends nothing on the new
    // connection, and would otherwise be counted online for good.
    m_onlineSns.clear();
    m_boxesOnline.store(0, relaxed);
}

void RelayMetrics::boxStateRead(const QByteArray& topic, const QByteArray& payload)
{
    const QString sn = snOfStateTopic(topic);
    if (sn.isEmpty())
        return;
    // A box's check of its state topic is neither.
    if (payload == kStateOnline)
        m_onlineSns.insert(sn);
    else if (payload == kStateOffline)
        m_onlineSns.remove(sn);
    // The set's size rather than a step up or down: a repeated "online" for the same box does not
    // count it twice.
    m_boxesOnline.store(m_onlineSns.size(), relaxed);
}

QByteArray RelayMetrics::render(bool brokerConnected) const
{
    QByteArray text;
    const char* orders = "orbeck_relay_orders_total";
    header(text, orders, "counter", "Power-on orders, by the answer they were given.");
    for (int i = 0; i < kOrderResults; ++i)
        sample(text, orders, QByteArray("result=\"") + kOrderResultNames[i] + '"',
               m_orders[i].load(relaxed));

    const char* questions = "orbeck_relay_status_questions_total";
    header(text, questions, "counter", "Status questions, by the answer they were given.");
    for (int i = 0; i < kStatusAnswers; ++i)
        sample(text, questions, QByteArray("answer=\"") + kStatusAnswerNames[i] + '"',
               m_statusAnswers[i].load(relaxed));

    const char* refused = "orbeck_relay_requests_refused_total";
    header(text, refused, "counter",
           "Requests answered with an HTTP error rather than an answer, by the reason.");
    for (int i = 0; i < kRefusals; ++i)
        sample(text, refused, QByteArray("reason=\"") + kRefusalNames[i] + '"',
               m_refusals[i].load(relaxed));

    header(text, "orbeck_relay_answer_seconds", "histogram",
           "Time from a request to its answer, for orders and questions that went to a box.");
    for (int kind = 0; kind < 2; ++kind) {
        const Histogram& histogram = m_answerTimes[kind];
        const QByteArray kindLabel = QByteArray("kind=\"") + kKindNames[kind] + '"';
        quint64 cumulative = 0;
        for (size_t i = 0; i <= kBucketBounds.size(); ++i) {
            // Prometheus wants each bucket to include those below it: stored counts of 3, 1 and 0
            // are written as 3, 4 and 4.
            cumulative += histogram.buckets[i].load(relaxed);
            const QByteArray le = i < kBucketBounds.size() ? bound(kBucketBounds[i]) : "+Inf";
            sample(text, "orbeck_relay_answer_seconds_bucket", kindLabel + ",le=\"" + le + '"',
                   cumulative);
        }
        // Written by hand, since sample() takes whole numbers only: 1500000 microseconds read
        // 1.500000.
        text += "orbeck_relay_answer_seconds_sum{" + kindLabel + "} " +
                QByteArray::number(double(histogram.sumMicroseconds.load(relaxed)) / 1e6, 'f', 6) +
                '\n';
        // The running total, not a counter of its own, so it equals the +Inf bucket even when
        // answers are counted during the scrape.
        sample(text, "orbeck_relay_answer_seconds_count", kindLabel, cumulative);
    }

    header(text, "orbeck_relay_boxes_online", "gauge",
           "Boxes whose retained state on the broker reads online.");
    sample(text, "orbeck_relay_boxes_online", {}, quint64(m_boxesOnline.load(relaxed)));
    header(text, "orbeck_relay_broker_connected", "gauge",
           "1 while the relay is connected to its broker, else 0.");
    sample(text, "orbeck_relay_broker_connected", {}, brokerConnected ? 1 : 0);
    return text;
}
