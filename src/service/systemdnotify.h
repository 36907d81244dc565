#pragma once

#include <chrono>
#include <QString>

// What a service tells systemd (sd_notify(3)) about its state. Each call does nothing when the
// process was not started by systemd as a notify service (NOTIFY_SOCKET unset).

/// The service works: systemd counts it as started, and shows status as its state.
void notifyReady(const QString& status);
/// The service has begun its orderly stop.
void notifyStopping();
/// The service is alive: one such word within each watchdog interval keeps systemd from
/// restarting it.
void notifyWatchdog();
/// How often the watchdog wants to hear from the service (half of WatchdogSec=, for a margin);
/// zero when it is off.
std::chrono::milliseconds watchdogFeedInterval();
