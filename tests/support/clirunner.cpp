#include "clirunner.h"

#include "rawhttpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QProcessEnvironment cliEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    for (const QString& name : ProxyVariables())
        env.remove(name);
    return env;
}

} // namespace

CliHome::CliHome(const QByteArray& storeText)
{
    if (storeText.isNull())
        return;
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
    auto* process = new QProcess;
    process->setProcessEnvironment(cliEnvironment(m_dir.path()));
    process->start(QStringLiteral(ORBECK_CLI), arguments);
    return process;
}

CliRun CliHome::run(const QStringList& arguments, const QString& netns) const
{
    QProcess process;
    process.setProcessEnvironment(cliEnvironment(m_dir.path()));
    if (netns.isEmpty())
        process.start(QStringLiteral(ORBECK_CLI), arguments);
    else
        process.start(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), netns,
                                  QStringLiteral(ORBECK_CLI)} +
                          arguments);
    CliRun result;
    if (!process.waitForFinished(30'000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
