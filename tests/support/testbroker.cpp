/*
 * Runs Mosquitto inside a namespace from a password file, access rules and a configuration written
 * to a temporary folder. The constructor does all the work in order and stops at the first failure
 * with the reason in m_error. The process exists only once those files are ready, so error() has
 * to be checked before process() is used.
 */
#include "testbroker.h"

#include "netns.h"

#include <pwd.h>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

QByteArray TestBroker::newPassword()
{
    // Four 32-bit words give 32 hex digits. Hex also keeps ':' and line breaks out of the
    // "user:password" lines.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

TestBroker::TestBroker(const QString& netns, const QByteArray& address, quint16 port,
                       const QList<User>& users, const QByteArray& acl,
                       const QByteArray& extraConfig)
{
    const QString broker =
        QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin", "/sbin"});
    const QString hasher =
        QStandardPaths::findExecutable("mosquitto_passwd", {"/usr/bin", "/usr/sbin"});
    if (broker.isEmpty() || hasher.isEmpty() || !m_dir.isValid()) {
        m_error = "mosquitto and mosquitto_passwd are needed (Debian package mosquitto)";
        return;
    }
    const QString passwordFile = m_dir.filePath("passwd");
    const QString aclFile = m_dir.filePath("acl");
    const QString configFile = m_dir.filePath("mosquitto.conf");
    // All users in one run of the hasher (-U hashes a file of "user:password" lines in place): a
    // run per user costs a process each, which a swarm of boxes would feel.
    QByteArray plain;
    for (const User& user : users)
        plain += user.name + ':' + user.password + '\n';
    if (!writeFile(passwordFile, plain)) {
        m_error = "cannot write the broker's files";
        return;
    }
    QProcess hash;
    hash.setProcessChannelMode(QProcess::MergedChannels);
    hash.start(hasher, {"-U", passwordFile});
    if (!hash.waitForFinished(60'000) || hash.exitCode() != 0) {
        m_error = "mosquitto_passwd: " + QString::fromLocal8Bit(hash.readAll());
        return;
    }
    // Logging to stderr is what lets output() show the broker's messages. Without persistence
    // nothing carries over to a later broker, and 0 lifts the limit on messages in flight.
    // extraConfig comes last and must be made of whole lines.
    const QByteArray config = "listener " + QByteArray::number(port) + " " + address +
                              "\n"
                              "allow_anonymous false\n"
                              "password_file " +
                              passwordFile.toUtf8() +
                              "\n"
                              "acl_file " +
                              aclFile.toUtf8() +
                              "\n"
                              "persistence false\n"
                              "log_dest stderr\n"
                              "log_type error\nlog_type warning\n"
                              "max_inflight_messages 0\n"
                              "set_tcp_nodelay true\n"
                              "max_queued_messages 100000\n" +
                              extraConfig;
    if (!writeFile(aclFile, acl) || !writeFile(configFile, config)) {
        m_error = "cannot write the broker's files";
        return;
    }
    // Run as root, the broker moves to its own user; let that user read its files.
    if (const struct passwd* account = ::getpwnam("mosquitto")) {
        for (const QString& path : {m_dir.path(), passwordFile, aclFile, configFile}) {
            if (::chown(path.toLocal8Bit().constData(), account->pw_uid, account->pw_gid) != 0) {
                m_error = "cannot hand the broker's files to its user";
                return;
            }
        }
    }
    m_process = std::make_unique<NetnsProcess>(netns, broker, QStringList{"-c", configFile});
    // On a timeout m_process is kept, so its output can still be read.
    if (!waitForTcpIn(netns, address, port, 10'000))
        m_error = "the broker did not start: " + QString::fromLocal8Bit(m_process->output());
}

TestBroker::~TestBroker()
{
    // Null when the constructor gave up before starting the broker.
    if (m_process)
        m_process->terminate();
}
