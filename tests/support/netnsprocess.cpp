#include "netnsprocess.h"

#include <csignal>
#include <QDeadlineTimer>
#include <QStandardPaths>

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

bool NetnsProcess::waitForOutput(const QByteArray& text, int nTimeoutMs)
{
    const QDeadlineTimer deadline(nTimeoutMs);
    while (!output().contains(text)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(int(qMin<qint64>(100, deadline.remainingTime() + 1)));
    }
    return true;
}

int NetnsProcess::terminate(int nTimeoutMs)
{
    if (running()) {
        m_process.terminate();
        if (!m_process.waitForFinished(nTimeoutMs)) {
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

void NetnsProcess::signal(int nSignal)
{
    // "ip netns exec" became the program: the pid is the program's own.
    if (running())
        ::kill(pid_t(m_process.processId()), nSignal);
}
