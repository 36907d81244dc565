#include "service/logline.h"

#include <atomic>
#include <unistd.h>

namespace {

std::atomic<const char*> g_pszName{"orbeck"};
std::atomic<LogLevel> g_level{LogLevel::Info};

constexpr std::pair<LogLevel, QLatin1StringView> kLevelNames[] = {
    {LogLevel::Error, QLatin1StringView("error")},
    {LogLevel::Warning, QLatin1StringView("warning")},
    {LogLevel::Notice, QLatin1StringView("notice")},
    {LogLevel::Info, QLatin1StringView("info")},
    {LogLevel::Debug, QLatin1StringView("debug")},
};

} // namespace

void SetLogName(const char* pszName)
{
    g_pszName = pszName;
}

void SetLogLevel(LogLevel level)
{
    g_level = level;
}

QByteArray FormatLogLine(LogLevel level, const QString& strLine)
{
    if (int(level) > int(g_level.load()))
        return {};
    QByteArray line = '<' + QByteArray::number(int(level)) + '>' + QByteArray(g_pszName.load()) +
                      ": " + strLine.toUtf8();
    // A line break inside would let one event pass for two.
    line.replace('\n', ' ').replace('\r', ' ');
    line += '\n';
    return line;
}

void WriteLogLines(const QByteArray& lines)
{
    const char* pData = lines.constData();
    qsizetype nLeft = lines.size();
    while (nLeft > 0) {
        const ssize_t nWritten = ::write(STDERR_FILENO, pData, size_t(nLeft));
        if (nWritten <= 0)
            return;
        pData += nWritten;
        nLeft -= nWritten;
    }
}

void LogLine(LogLevel level, const QString& strLine)
{
    WriteLogLines(FormatLogLine(level, strLine));
}

void LogLine(const QString& strLine)
{
    LogLine(LogLevel::Info, strLine);
}

std::optional<LogLevel> ParseLogLevel(QStringView text)
{
    for (const auto& [level, name] : kLevelNames) {
        if (text.compare(name, Qt::CaseInsensitive) == 0)
            return level;
    }
    return std::nullopt;
}

bool ReadLogLevel(const IniFile& file, const QString& strKey, LogLevel& level, QString& strError)
{
    if (!file.contains(strKey))
        return true;
    const std::optional<LogLevel> read = ParseLogLevel(file.value(strKey));
    if (!read) {
        strError = QStringLiteral("%1 must be error, warning, notice, info or debug").arg(strKey);
        return false;
    }
    level = *read;
    return true;
}
