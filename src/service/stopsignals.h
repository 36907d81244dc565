#pragma once

#include <chrono>
#include <optional>

// SIGTERM (systemd's stop) and SIGINT (Ctrl+C) end the relay and the box cleanly. No handler runs
// for them at all: both are blocked in every thread and taken by one waiting call in the main
// loop, so nothing happens amid other work and a stop is never lost between two looks.

/// Call first in main, before any thread starts, so that every thread inherits the mask.
void blockStopSignals();
/// Waits for SIGTERM or SIGINT for at most the time given: its number, or nothing at the end of
/// the time.
std::optional<int> waitForStopSignal(std::chrono::milliseconds most);
