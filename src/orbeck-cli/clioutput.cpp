/*
 * Collects a command's results and prints them when the command finishes. Commands report each
 * result as a text line, a JSON row or both, without asking which mode is on; the mode decides at
 * the end which of the two is printed. Errors and progress skip this buffer and appear at once.
 * The progress line shares the terminal with both, so it is cleared before an error or the final
 * results are written.
 */
#include "orbeck-cli/clioutput.h"

#include "base/secureon.h"

#include <algorithm>
#include <cstdio>
#include <QJsonDocument>
#include <unistd.h>

namespace {

// The flush makes a progress text visible at once, although it ends in no line feed.
void writeOut(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

// Back to the start of the line, then erase to its end.
constexpr char kClearLine[] = "\r\x1b[K";

} // namespace

CliOutput::CliOutput(bool json)
    : m_json(json)
    , m_terminal(::isatty(STDOUT_FILENO) == 1)
{}

void CliOutput::line(const QString& text)
{
    m_lines.append(text);
}

void CliOutput::row(const QJsonObject& row)
{
    m_rows.append(row);
}

void CliOutput::error(const QString& text)
{
    // Without this the error would be printed onto the end of the progress text.
    endProgress();
    std::fputs(qPrintable(terminalText(text) + u'\n'), stderr);
    std::fflush(stderr);
}

void CliOutput::flush()
{
    if (m_json)
        return;
    QByteArray text;
    for (const QString& line : std::as_const(m_lines))
        text += terminalText(line).toUtf8() + '\n';
    // Printed lines are forgotten, so that finish() prints only those added since.
    m_lines.clear();
    writeOut(text);
}

void CliOutput::showProgress(const QString& text)
{
    if (m_json || !m_terminal)
        return;
    // Clearing reaches only the row the cursor is on, so the text should hold no line break and
    // fit the terminal's width.
    writeOut(kClearLine + terminalText(text).toUtf8());
    m_progressShown = true;
}

void CliOutput::endProgress()
{
    if (!m_progressShown)
        return;
    writeOut(kClearLine);
    m_progressShown = false;
}

void CliOutput::dropResults()
{
    // Lines already printed by flush() can't be taken back.
    m_lines.clear();
    m_rows = {};
}

int CliOutput::finish(int exitCode)
{
    endProgress();
    // 2 is ExitUsage. Collected lines and rows are left unprinted.
    if (exitCode == 2)
        return exitCode;
    // With no rows this still prints an empty array, so a script gets valid JSON after a failure
    // too.
    if (m_json)
        writeOut(QJsonDocument(m_rows).toJson(QJsonDocument::Indented));
    else
        flush();
    return exitCode;
}

QJsonObject entryRow(const ComputerEntry& entry, const QJsonObject& fields)
{
    QJsonObject row{{QStringLiteral("name"), entry.name},
                    {QStringLiteral("mac"), entry.mac},
                    {QStringLiteral("sn"), entry.sn}};
    // Each option only when set; the password masked, as it is a secret.
    if (!entry.options.destination.isEmpty())
        row.insert(QStringLiteral("to"), entry.options.destination);
    if (entry.options.port > 0)
        row.insert(QStringLiteral("port"), entry.options.port);
    if (!entry.options.password.isEmpty())
        row.insert(QStringLiteral("password"),
                   QString::fromStdString(maskedSecret(entry.options.password.toStdString())));
    // insert() replaces a value under the same key, so a command's own field wins over one set
    // above.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

QString terminalText(const QString& text)
{
    QString plain = text;
    return plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

int displayWidth(const QString& text)
{
    int width = 0;
    // Counting code points rather than UTF-16 units makes a character beyond U+FFFF, stored as two
    // units, one wide character: U+20000 counts 2 columns, not 4.
    for (const char32_t c : text.toUcs4()) {
        // The East Asian wide and full-width blocks that names and texts use.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

QString paddedTo(const QString& text, int width)
{
    // "电脑" is 4 columns wide, so padding to 6 adds two spaces. A text already wider than the
    // column is kept whole.
    return text + QString(std::max(0, width - displayWidth(text)), u' ');
}
