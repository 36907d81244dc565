#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

/// A program run inside one of the test's namespaces (through "ip netns exec", which becomes the
/// program), with its standard output and error kept together. Ended with SIGTERM at the latest
/// by the destructor, so that nothing is left running.
class NetnsProcess final
{
public:
    NetnsProcess(const QString& netns, const QString& program, const QStringList& arguments);
    ~NetnsProcess();
    Q_DISABLE_COPY_MOVE(NetnsProcess)

    bool running() const { return m_process.state() == QProcess::Running; }
    /// The program's own process id ("ip netns exec" became the program).
    qint64 pid() const { return m_process.processId(); }
    /// Everything written so far.
    QByteArray output();
    /// True once the output holds text, waiting up to timeoutMs.
    bool waitForOutput(const QByteArray& text, int timeoutMs);
    /// Sends SIGTERM and waits: the exit code, or -1 for a crash or a process that had to be
    /// killed.
    int terminate(int timeoutMs = 10'000);
    /// Ends it at once with SIGKILL, as a crash or a power cut would.
    void kill();
    /// Sends the signal; SIGSTOP and SIGCONT freeze and thaw it, as a stalled machine would. After
    /// SIGSTOP it returns once every thread of the program has stopped.
    void signal(int signal);

private:
    QProcess m_process;
    QByteArray m_output;
};
