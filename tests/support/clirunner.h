#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// What one run of orbeck-cli gave.
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

/// A home of its own for orbeck-cli runs: its settings folder is a temporary folder, so the store
/// is <folder>/Tarnoc/orbeck.conf, as the window finds it through XDG_CONFIG_HOME.
class CliHome final
{
public:
    /// Writes the store's raw text first, unless it is null.
    explicit CliHome(const QByteArray& storeText = {});
    Q_DISABLE_COPY_MOVE(CliHome)

    QString path() const { return m_dir.path(); }
    QString storePath() const;
    QByteArray storeText() const;

    /// Runs orbeck-cli with the arguments and waits for it, at most 30 s; inside the network
    /// namespace netns when one is named. No proxy of the machine reaches it.
    CliRun run(const QStringList& arguments, const QString& netns = {}) const;
    /// As run, with input written to its standard input, which is then closed.
    CliRun runWithInput(const QStringList& arguments, const QByteArray& input) const;
    /// As run, with standard error merged into standard output in the order written: out holds
    /// both. seenWhileRunning tells whether out held `awaited` before the program ended.
    CliRun runMerged(const QStringList& arguments, const QString& netns, const QString& awaited,
                     bool& seenWhileRunning) const;
    /// As run, on a pseudo-terminal of its own: out holds what the terminal received, both streams
    /// and every control sequence, with the terminal's CR LF line ends.
    CliRun runOnTerminal(const QStringList& arguments, const QString& netns = {}) const;
    /// Starts orbeck-cli and does not wait.
    class QProcess* start(const QStringList& arguments) const;

    /// The locale of the runs: LC_ALL, LC_MESSAGES, LANG and LANGUAGE, an empty value not set;
    /// C.UTF-8 unless set here.
    void setLocale(const QStringList& values) { m_locale = values; }

private:
    QTemporaryDir m_dir;
    QStringList m_locale{QStringLiteral("C.UTF-8"), {}, QStringLiteral("C.UTF-8"), {}};
};
