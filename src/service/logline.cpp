/*
 * Builds log lines and writes them to standard error. logLine passes a message through
 * formatLogLine, which filters by level and adds the prefix, and then to writeLogLines. Name and
 * level are atomics, so one thread may change them while others log.
 */
#include "service/logline.h"

#include <atomic>
#include <unistd.h>

namespace {

// Holds the pointer, not a copy: the text given to setLogName must outlive all logging.
std::atomic<const char*> g_name{"orbeck"};
std::atomic<LogLevel> g_level{LogLevel::Info};

constexpr std::pair<LogLevel, QLatin1StringView> kLevelNames[] = {
    {LogLevel::Error, QLatin1StringView("error")},
    {LogLevel::Warning, QLatin1StringView("warning")},
    {LogLevel::Notice, QLatin1StringView("notice")},
    {LogLevel::Info, QLatin1StringView("info")},
    {LogLevel::Debug, QLatin1StringView("debug")},
};

} // namespace

void setLogName(const char* name)
{
    g_name = name;
}

void setLogLevel(LogLevel level)
{
    g_level = level;
}

QByteArray formatLogLine(LogLevel level, const QString& message)
{
    // A higher number is less urgent: with Info (6) set, Debug (7) gives an empty array.
    if (int(level) > int(g_level.load()))
        return {};
    QByteArray line = '<' + QByteArray::number(int(level)) + '>' + QByteArray(g_name.load()) +
                      ": " + message.toUtf8();
    // A line break inside would let one event pass for two.
    line.replace('\n', ' ').replace('\r', ' ');
    line += '\n';
    return line;
}

void writeLogLines(const QByteArray& lines)
{
    const char* data = lines.constData();
    qsizetype left = lines.size();
    while (left > 0) {
        // write may take only a part, so the loop goes on from where it stopped.
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        // On failure the rest is dropped.
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

void logLine(LogLevel level, const QString& message)
{
    // A filtered line is empty, and writeLogLines then makes no system call.
    writeLogLines(formatLogLine(level, message));
}

void logLine(const QString& message)
{
    logLine(LogLevel::Info, message);
}

std::optional<LogLevel> parseLogLevel(QStringView text)
{
    for (const auto& [level, name] : kLevelNames) {
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return level;
    }
    return std::nullopt;
}

bool readLogLevel(const IniFile& file, const QString& key, LogLevel& level, QString& error)
{
    if (!file.contains(key))
        return true;
    const std::optional<LogLevel> read = parseLogLevel(file.value(key));
    if (!read) {
        error = QStringLiteral("%1 must be error, warning, notice, info or debug").arg(key);
        return false;
    }
    level = *read;
    return true;
}
