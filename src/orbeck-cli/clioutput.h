#pragma once

#include "core/list/computerentry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

/// What a command prints. Results go to standard output, errors at once to standard error. With
/// --json the results are one JSON array, an object for each target or row. A command that ends
/// in a usage error prints nothing on standard output.
class CliOutput final
{
public:
    explicit CliOutput(bool json = false);
    Q_DISABLE_COPY_MOVE(CliOutput)

    bool json() const { return m_json; }
    void setJson(bool json) { m_json = json; }

    /// A result line for people; not printed with --json.
    void line(const QString& text);
    /// A result object for scripts; only printed with --json.
    void row(const QJsonObject& row);
    /// An error for people, on standard error, whatever the mode.
    void error(const QString& text);

    /// Prints the result lines so far at once, for a command that goes on for a while.
    void flush();
    /// On a terminal, and not with --json, shows the text on one line that the next call
    /// overwrites: a progress that leaves nothing behind in a pipe or a file.
    void showProgress(const QString& text);
    /// Clears the progress line, if one is shown.
    void endProgress();

    /// Forgets the result lines and rows so far: what they report did not happen after all.
    void dropResults();

    /// Prints the results unless the command ends in a usage error; returns exitCode.
    int finish(int exitCode);

private:
    bool m_json;
    const bool m_terminal;
    bool m_progressShown = false;
    QStringList m_lines;
    QJsonArray m_rows;
};

/// The row of --json about a computer: its "name", "mac" and "sn", its options that are set ("to",
/// "port", "password" masked), then the command's own fields.
/// Every command that reports on computers builds its rows here, so that a script meets the same
/// fields under the same names whichever command it reads.
QJsonObject entryRow(const ComputerEntry& entry, const QJsonObject& fields = {});

/// A text of the string table as a terminal shows it: line breaks as plain line feeds.
QString terminalText(const QString& text);

/// Columns a terminal gives the text: two for each wide (CJK) character, one for the others.
int displayWidth(const QString& text);

/// The text with spaces after it up to width columns, for the columns of a table.
QString paddedTo(const QString& text, int width);
