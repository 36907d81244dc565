#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <QtGlobal>

/// Lets a question to the power-on service go at most once in a gap, however often the caller
/// would ask: the service counts each client's questions and refuses those that come faster.
class AskPacer final
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit AskPacer(std::chrono::steady_clock::duration gap,
                      Clock clock = &std::chrono::steady_clock::now);
    Q_DISABLE_COPY_MOVE(AskPacer)

    /// True when no question went within the gap; the caller asks then, and the gap counts from
    /// now.
    bool claim();

private:
    std::chrono::steady_clock::duration m_gap;
    Clock m_clock;
    std::optional<std::chrono::steady_clock::time_point> m_last;
};
