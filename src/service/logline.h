#pragma once

#include "service/inifile.h"

#include <optional>
#include <QString>
#include <QStringView>

// The relay's and the box's log: one line per event on standard error, where journald reads it.
// Whole lines are written at once, so lines from different threads never mix. Each line starts
// with its level as "<N>" (sd-daemon(3)), which journald takes as the line's priority.

/// syslog's priorities, as journald reads them.
enum class LogLevel
{
    Error = 3,   ///< the program can't go on, or a part of its work fails every time
    Warning = 4, ///< something is set up wrong, or refused: some orders will fail
    Notice = 5,  ///< start, stop and other rare events worth keeping
    Info = 6,    ///< one line for each order
    Debug = 7,   ///< what helps to follow a fault
};

/// The program name that starts every line.
void setLogName(const char* name);
/// Lines less urgent than level are not written; Info until set.
void setLogLevel(LogLevel level);
void logLine(LogLevel level, const QString& line);
/// An Info line.
void logLine(const QString& line);
/// A line as logLine writes it, or nothing when level is less urgent than the set one: for a busy
/// loop that writes its lines together (writeLogLines) once per turn rather than one write each.
QByteArray formatLogLine(LogLevel level, const QString& line);
void writeLogLines(const QByteArray& lines);

/// "error", "warning", "notice", "info" or "debug", in any case; nothing for anything else.
std::optional<LogLevel> parseLogLevel(QStringView text);
/// The level under key; level keeps what it holds when the key is absent. False, with error
/// set, for a value that names no level.
bool readLogLevel(const IniFile& file, const QString& key, LogLevel& level, QString& error);
