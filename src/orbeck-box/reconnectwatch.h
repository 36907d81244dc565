#pragma once

#include <chrono>
#include <deque>
#include <optional>

/// Counts the box's connections to the broker. A box whose connection is taken from it again and
/// again, by a second box started with the same SN or another client with its identity, is let
/// back in at once each time: the two push each other off every second or two, and the retained
/// state flaps. The broker does not say so to an MQTT 3.1.1 client, so the pattern is what the box
/// can see.
class ReconnectWatch final
{
public:
    using Clock = std::chrono::steady_clock;
    /// Connections after the first one within kWindow that make the pattern.
    static constexpr int kRepeated = 3;
    static constexpr std::chrono::seconds kWindow{60};

    /// Notes one successful connection; true when it makes kRepeated reconnections within
    /// kWindow and the pattern was not reported within the last kWindow, so that the log says it
    /// once a minute at most.
    bool connected(Clock::time_point now);
    /// Reconnections within kWindow up to the last connection noted.
    int recent() const { return int(m_times.size()) - 1; }

private:
    std::deque<Clock::time_point> m_times;
    std::optional<Clock::time_point> m_lastReport;
};
