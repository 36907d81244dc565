/*
 * Runs orbeck-cli as a child process in a temporary home and collects its exit code and output.
 * All ways of running take their environment from cliEnvironment, so home, locale and proxy
 * settings agree; they differ in how the streams are connected: separate pipes, pipes with input,
 * one merged pipe or a pseudo-terminal. Those that wait give a CliRun whose exit code stays -1
 * when the program ran out of time or was ended by a signal. start hands over the running process
 * instead.
 */
#include "clirunner.h"

#include "rawhttpserver.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QProcessEnvironment cliEnvironment(const QString& home, const QStringList& locale)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    const QStringList names{QStringLiteral("LC_ALL"), QStringLiteral("LC_MESSAGES"),
                            QStringLiteral("LANG"), QStringLiteral("LANGUAGE")};
    // The locale is matched to the names by position. value() is empty past the end of the list,
    // so a short list unsets the rest: one entry sets LC_ALL and removes the other three.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (locale.value(i).isEmpty())
            env.remove(names[i]);
        else
            env.insert(names[i], locale[i]);
    }
    for (const QString& name : proxyVariables())
        env.remove(name);
    return env;
}

// Used by the two runs with a loop of their own, runMerged and runOnTerminal. finishedRun has the
// same 30 s as a literal, so change both together.
constexpr int kRunLimitMs = 30'000;

// The program line: orbeck-cli itself, or through `ip netns exec` into the namespace.
QStringList commandLine(const QStringList& arguments, const QString& netns)
{
    if (netns.isEmpty())
        return QStringList{QStringLiteral(ORBECK_CLI)} + arguments;
    // execve, in runOnTerminal, takes a path and does not search PATH; env does that search for
    // ip.
    return QStringList{QStringLiteral("/usr/bin/env"),
                       QStringLiteral("ip"),
                       QStringLiteral("netns"),
                       QStringLiteral("exec"),
                       netns,
                       QStringLiteral(ORBECK_CLI)} +
           arguments;
}

// NUL-terminated texts and the pointer array that execve takes, made before the fork.
class ExecStrings
{
public:
    explicit ExecStrings(const QStringList& texts)
    {
        for (const QString& text : texts)
            m_texts.push_back(text.toLocal8Bit());
        // A second pass, so that pointers are taken only once m_texts has stopped growing. They
        // stay valid as long as this object lives.
        for (QByteArray& text : m_texts)
            m_pointers.push_back(text.data());
        // execve finds the end of either array by this null entry.
        m_pointers.push_back(nullptr);
    }
    char* const* data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<char*> m_pointers;
};

} // namespace

CliHome::CliHome(const QByteArray& storeText)
{
    // Null means no store at all; an empty text that is not null still creates an empty file.
    if (storeText.isNull())
        return;
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    QFile file(storePath());
    if (file.open(QIODevice::WriteOnly))
        file.write(storeText);
}

QString CliHome::storePath() const
{
    return m_dir.filePath(QStringLiteral("Tarnoc/orbeck.conf"));
}

QByteArray CliHome::storeText() const
{
    QFile file(storePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QProcess* CliHome::start(const QStringList& arguments) const
{
    // Has no parent: the caller owns it and must delete it.
    auto* process = new QProcess;
    process->setProcessEnvironment(cliEnvironment(m_dir.path(), m_locale));
    process->start(QStringLiteral(ORBECK_CLI), arguments);
    return process;
}

namespace {

/// What a started run gave once it ended, or nothing after 30 s (the run is then killed).
CliRun finishedRun(QProcess& process)
{
    CliRun result;
    // Also false when the program could not be started; the result then keeps its defaults, as
    // after a time-out.
    if (!process.waitForFinished(30'000)) {
        process.kill();
        // Collects the killed program, so that the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

CliRun CliHome::run(const QStringList& arguments, const QString& netns) const
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(m_dir.path(), m_locale));
    if (netns.isEmpty())
        process.start(QStringLiteral(ORBECK_CLI), arguments);
    else
        process.start(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                  QStringLiteral(ORBECK_CLI)} +
                          arguments);
    return finishedRun(process);
}

CliRun CliHome::runWithInput(const QStringList& arguments, const QByteArray& input) const
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(m_dir.path(), m_locale));
    process.start(QStringLiteral(ORBECK_CLI), arguments);
    process.write(input);
    // Takes effect once the buffered input is written, which happens while finishedRun waits; the
    // program then sees the end of its input.
    process.closeWriteChannel();
    return finishedRun(process);
}

CliRun CliHome::runMerged(const QStringList& arguments, const QString& netns,
                          const QString& awaited, bool& seenWhileRunning) const
{
    seenWhileRunning = false;
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(m_dir.path(), m_locale));
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList line = commandLine(arguments, netns);
    process.start(line.constFirst(), line.mid(1));
    CliRun result;
    QByteArray text;
    QElapsedTimer timer;
    timer.start();
    // Waits in steps of at most 100 ms, to look for the awaited text while the program runs. The
    // whole text so far is searched, so a match split over two reads is still found.
    while (process.state() != QProcess::NotRunning && timer.elapsed() < kRunLimitMs) {
        process.waitForReadyRead(100);
        text += process.readAllStandardOutput();
        // The state is asked again after the read: text that arrives only with the program's end
        // does not count as seen.
        if (!seenWhileRunning && process.state() == QProcess::Running &&
            QString::fromUtf8(text).contains(awaited))
            seenWhileRunning = true;
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // Picks up what came between the last read in the loop and the end.
    text += process.readAllStandardOutput();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(text);
    return result;
}

CliRun CliHome::runOnTerminal(const QStringList& arguments, const QString& netns) const
{
    // Both arrays are complete before the fork: if the test has other threads, the child may only
    // make async-signal-safe calls until execve, which rules out allocating.
    ExecStrings argv(commandLine(arguments, netns));
    QStringList environment;
    const QProcessEnvironment env = cliEnvironment(m_dir.path(), m_locale);
    for (const QString& name : env.keys())
        environment << name + u'=' + env.value(name);
    ExecStrings envp(environment);
    CliRun result;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0)
        return result;
    // execve returns only on failure. _exit then leaves without running destructors or flushing
    // buffers copied from the test; 127 is the shell's code for a command not found.
    if (child == 0) {
        ::execve(argv.data()[0], argv.data(), envp.data());
        ::_exit(127);
    }
    QByteArray text;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        pollfd one{master, POLLIN, 0};
        // The limit covers the whole run, not each read: after 12 s, poll waits at most 18 s more.
        const int left = kRunLimitMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || ::poll(&one, 1, left) <= 0)
            break;
        char buffer[4096];
        const ssize_t read = ::read(master, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        // EIO once the child's side is closed: everything has been read.
        if (read <= 0)
            break;
        text.append(buffer, read);
    }
    ::close(master);
    int status = 0;
    // Without the kill, waitpid would block on a program that never ends. The text read so far is
    // kept here, unlike in the other runs, and the exit code becomes -1.
    if (timer.elapsed() >= kRunLimitMs)
        ::kill(child, SIGKILL);
    if (::waitpid(child, &status, 0) != child)
        return result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = QString::fromUtf8(text);
    return result;
}
