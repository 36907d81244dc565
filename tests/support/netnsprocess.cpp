#include "netnsprocess.h"

#include <csignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Every thread of the process is in the stopped state ('T' in its stat line).
bool allThreadsStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString& thread : threads) {
        QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // "pid (name) S ...": the name may hold spaces and parentheses, the state follows the last.
        const qsizetype end = line.lastIndexOf(')');
        if (end < 0 || line.mid(end + 2, 1) != "T")
            return false;
    }
    return true;
}

} // namespace

NetnsProcess::NetnsProcess(const QString& netns, const QString& program,
                           const QStringList& arguments)
{
    const QString ip =
        QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(ip, QStringList{"netns", "exec", netns, program} + arguments);
    m_process.waitForStarted(10'000);
}

NetnsProcess::~NetnsProcess()
{
    if (running())
        terminate();
}

QByteArray NetnsProcess::output()
{
    // Takes in what waits in the pipe, without an event loop.
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(0)) {
    }
    m_output += m_process.readAll();
    return m_output;
}

bool NetnsProcess::waitForOutput(const QByteArray& text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!output().contains(text)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(int(qMin<qint64>(100, deadline.remainingTime() + 1)));
    }
    return true;
}

int NetnsProcess::terminate(int timeoutMs)
{
    if (running()) {
        m_process.terminate();
        if (!m_process.waitForFinished(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(5'000);
            output();
            return -1;
        }
    }
    output();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void NetnsProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5'000);
    output();
}

void NetnsProcess::signal(int signal)
{
    // "ip netns exec" became the program: the pid is the program's own.
    if (!running())
        return;
    const auto pid = pid_t(m_process.processId());
    ::kill(pid, signal);
    // A stop takes hold of each thread only when it next enters the kernel: on a busy machine a
    // thread may still take in a message after kill() returned. Frozen means every thread is.
    if (signal == SIGSTOP) {
        QElapsedTimer clock;
        clock.start();
        while (!allThreadsStopped(pid) && clock.elapsed() < 5'000)
            QThread::msleep(1);
    }
}
