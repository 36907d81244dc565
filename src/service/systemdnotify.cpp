#include "service/systemdnotify.h"

#include <systemd/sd-daemon.h>

void notifyReady(const QString& status)
{
    // A line break would end the status and start another assignment.
    QString line = status;
    line.replace(u'\n', u' ');
    sd_notify(0, ("READY=1\nSTATUS=" + line.toUtf8()).constData());
}

void notifyStopping()
{
    sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}

void notifyWatchdog()
{
    sd_notify(0, "WATCHDOG=1");
}

std::chrono::milliseconds watchdogFeedInterval()
{
    uint64_t microseconds = 0;
    // Also checks WATCHDOG_PID, so that a child never feeds the watchdog of its parent.
    if (sd_watchdog_enabled(0, &microseconds) <= 0 || microseconds == 0)
        return std::chrono::milliseconds::zero();
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::microseconds(microseconds / 2)));
}
