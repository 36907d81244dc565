/*
 * Measures the gap from the last granted claim; a refused one leaves m_last alone and so doesn't
 * prolong the wait.
 */
#include "core/wake/askpacer.h"

AskPacer::AskPacer(std::chrono::steady_clock::duration gap, Clock clock)
    : m_gap(gap)
    , m_clock(std::move(clock))
{}

bool AskPacer::claim()
{
    const std::chrono::steady_clock::time_point now = m_clock();
    if (m_last && now - *m_last < m_gap)
        return false;
    m_last = now;
    return true;
}
