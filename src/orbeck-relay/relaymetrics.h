#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <QByteArray>
#include <QSet>
#include <QString>

/// What the relay has done since it started, counted where it happens and read by the metrics
/// server's thread. Every count is a relaxed atomic: the order path takes no lock for it, and a
/// scrape may see one count a request ahead of another, which Prometheus takes in its stride.
class RelayMetrics final
{
public:
    enum class OrderResult
    {
        Success,
        Error,
        RateLimited,
        /// Answered with an HTTP error before it could reach a box: 400, 405 or 413.
        Refused,
    };
    static constexpr int kOrderResults = 4;

    enum class StatusAnswer
    {
        Online,
        Offline,
        Unknown,
        Error,
    };
    static constexpr int kStatusAnswers = 4;

    /// Requests answered with other than 200, by what was wrong with them.
    enum class Refusal
    {
        RateLimited,
        BadRequest,
        TooLarge,
        NotFound,
        MethodNotAllowed,
    };
    static constexpr int kRefusals = 5;

    enum class Kind
    {
        Order,
        Status,
    };

    /// Upper bounds, in seconds, of the answer-time buckets: from a box next door (about a
    /// millisecond) to past the longest acknowledgement time-out anyone sets.
    static constexpr std::array<double, 12> kBucketBounds = {
        0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

    void countOrder(OrderResult result) { add(m_orders[int(result)]); }
    void countStatus(StatusAnswer answer) { add(m_statusAnswers[int(answer)]); }
    void countRefusal(Refusal refusal) { add(m_refusals[int(refusal)]); }
    /// The time from a request's arrival to its answer, for those that waited for a box.
    void observeAnswer(Kind kind, std::chrono::steady_clock::duration took);

    /// The relay's broker connection, on the thread that reads it. The boxes' retained states
    /// come again after each connection: the count starts afresh.
    void brokerConnected();
    /// Any message the broker delivered to the relay, acks of other relays' orders included.
    void countBrokerMessage() { add(m_brokerMessages); }
    /// A message on a box's state topic; any other topic is not for here.
    void boxStateRead(const QByteArray& topic, const QByteArray& payload);

    /// Prometheus's text format, version 0.0.4, with the broker connection's state as it is now.
    QByteArray render(bool brokerConnected) const;

private:
    static constexpr auto relaxed = std::memory_order_relaxed;
    static void add(std::atomic<quint64>& counter) { counter.fetch_add(1, relaxed); }

    struct Histogram
    {
        /// Not cumulative: the text sums them.
        std::array<std::atomic<quint64>, kBucketBounds.size() + 1> buckets{};
        std::atomic<quint64> sumMicroseconds{0};
    };

    std::array<std::atomic<quint64>, kOrderResults> m_orders{};
    std::array<std::atomic<quint64>, kStatusAnswers> m_statusAnswers{};
    std::array<std::atomic<quint64>, kRefusals> m_refusals{};
    std::array<Histogram, 2> m_answerTimes;
    std::atomic<qint64> m_boxesOnline{0};
    std::atomic<quint64> m_brokerMessages{0};
    /// Touched only by the thread that reads the broker.
    QSet<QString> m_onlineSns;
};
