#pragma once

// SIGTERM (systemd's stop) and SIGINT (Ctrl+C) end the relay and the box cleanly: both are
// blocked in every thread and taken by one waiting call, so no handler runs amid other work.

/// Call first in main, before any thread starts, so that every thread inherits the mask.
void BlockStopSignals();
/// Waits for SIGTERM or SIGINT and returns its number.
int WaitForStopSignal();
