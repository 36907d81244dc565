/*
 * Slides a window over the connection times and reports when four fall inside it, at most once per
 * window.
 */
#include "orbeck-box/reconnectwatch.h"

bool ReconnectWatch::connected(Clock::time_point now)
{
    while (!m_times.empty() && now - m_times.front() >= kWindow)
        m_times.pop_front();
    m_times.push_back(now);
    if (recent() < kRepeated || (m_lastReport && now - *m_lastReport < kWindow))
        return false;
    m_lastReport = now;
    return true;
}
