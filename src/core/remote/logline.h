#pragma once

#include <QString>

// The relay's and the box's log: one line per event on standard error, where journald reads it.
// Whole lines are written at once, so lines from different threads never mix.

/// The program name that starts every line.
void SetLogName(const char* pszName);
void LogLine(const QString& strLine);
/// A line as LogLine writes it, for a busy loop that writes its lines together (WriteLogLines)
/// once per turn rather than one write each.
QByteArray FormatLogLine(const QString& strLine);
void WriteLogLines(const QByteArray& lines);
