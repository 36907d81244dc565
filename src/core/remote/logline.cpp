/*
 * Turns a text into one prefixed UTF-8 line and pushes the bytes to standard error.
 */
#include "core/remote/logline.h"

#include <atomic>
#include <unistd.h>

namespace {
std::atomic<const char*> g_pszName{"orbeck"};
}

void SetLogName(const char* pszName)
{
    // Only the pointer is kept, so the text must outlive every later line; being atomic, it may
    // change while other threads format.
    g_pszName = pszName;
}

QByteArray FormatLogLine(const QString& strLine)
{
    QByteArray line = QByteArray(g_pszName.load()) + ": " + strLine.toUtf8();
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
        // A write may take only part of the bytes, so the loop offers the rest again.
        const ssize_t nWritten = ::write(STDERR_FILENO, pData, size_t(nLeft));
        if (nWritten <= 0)
            return;
        pData += nWritten;
        nLeft -= nWritten;
    }
}

void LogLine(const QString& strLine)
{
    WriteLogLines(FormatLogLine(strLine));
}
