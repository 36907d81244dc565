/*
 * Installs the relay and box components into a temporary root and runs their scripts, example
 * files and binaries from there, with Mosquitto, relay and box all in the "home" namespace. The
 * constructor has to succeed first, because later calls look their files up under that root.
 * Accounts come next: addRelay(), addBox() and addUser() fill the broker's password and access
 * files and remember each password, which startRelay() and startBox() then write into the
 * configurations. Each started process belongs to the caller, and a reason left in m_error stays
 * there, as no later call clears it.
 */
#include "shippedservice.h"

#include "remoteroadlab.h"
#include "testbroker.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A file that cannot be opened reads as empty, just like one with no content, so a failed
// installed() lookup shows up only later, as an empty configuration.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The process id in the namespace names keeps test programs running at the same time apart. Each
// failing step returns at once with its reason in m_error.
ShippedService::ShippedService()
    : m_netns(QStringLiteral("orbeck-setup-%1-").arg(::getpid()), {"cloud", "home", "pc"})
{
    if (!linkRemoteRoad(m_netns)) {
        m_error = m_netns.error();
        return;
    }
    // The broker reads its files as its own user, once it has dropped root.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                            QFile::ExeGroup);
    m_root = m_dir.filePath("root");
    m_brokerDir = m_dir.filePath("mosquitto");
    QDir().mkpath(m_brokerDir);
    for (const char* component : {"relay", "box"}) {
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR goes in front of the configured install prefix: with a prefix of /usr the relay
        // lands in root/usr/bin. The prefix is not known here, which is why installed() searches
        // by path ending.
        environment.insert("DESTDIR", m_root);
        install.setProcessEnvironment(environment);
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(ORBECK_CMAKE, {"--install", ORBECK_BINARY_DIR, "--component", component});
        // waitForFinished() is also false when cmake could not be started, and the exit code is
        // then not looked at.
        if (!install.waitForFinished(60'000) || install.exitCode() != 0) {
            m_error = "cmake --install: " + QString::fromLocal8Bit(install.readAll());
            return;
        }
    }
    // cmake succeeds even when a component has no files to install, so one file of each component
    // is looked up as proof.
    if (installed("/orbeck-relay").isEmpty() || installed("/add-box.sh").isEmpty())
        m_error = "the components were not installed";
}

// Gives the first match in directory order, so the ending must be distinctive. Its leading slash
// makes it match a whole file name: "/add-box.sh" does not match "old-add-box.sh".
QString ShippedService::installed(const QString& ending) const
{
    QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(ending))
            return path;
    }
    return {};
}

QString ShippedService::brokerFile(const QString& name) const
{
    return m_brokerDir + "/" + name;
}

// Gives the full path, or an empty string when writing fails. An existing file of the same name is
// replaced.
QString ShippedService::writeFile(const QString& name, const QByteArray& content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    // As the README installs them: the broker password inside is for root alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The password is remembered before the script runs, so password() has one even after a failure,
// and a repeated name gets a new one. The output is returned either way; only m_error tells
// success from failure.
QByteArray ShippedService::runScript(const QString& script, const QByteArray& name)
{
    m_passwords.insert(name, TestBroker::newPassword());
    QProcess run;
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(installed("/" + script),
              {QString::fromUtf8(name), brokerFile("ambrel.passwd"), brokerFile("ambrel.acl")});
    run.write(m_passwords.value(name) + "\n");
    // Closing the channel gives the script an end of input after the one password line, so a
    // further read cannot leave it waiting.
    run.closeWriteChannel();
    const bool done = run.waitForFinished(30'000);
    const QByteArray output = run.readAll();
    // The exit code means nothing after a crash, so the exit status is checked as well.
    if (!done || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        m_error = script + ": " + QString::fromLocal8Bit(output);
    return output;
}

QByteArray ShippedService::addRelay(const QByteArray& user)
{
    return runScript("add-relay.sh", user);
}

QByteArray ShippedService::addBox(const QByteArray& sn)
{
    return runScript("add-box.sh", sn);
}

// Reports failure by its result alone and leaves m_error as it was. The rules are appended as
// given, below a "user" line that makes them apply to this user.
bool ShippedService::addUser(const QByteArray& user, const QByteArray& rules)
{
    m_passwords.insert(user, TestBroker::newPassword());
    const QString passwordFile = brokerFile("ambrel.passwd");
    QStringList arguments{"-b", passwordFile, QString::fromUtf8(user),
                          QString::fromUtf8(m_passwords.value(user))};
    // With -c the tool creates the file and would overwrite one already there, losing the earlier
    // users, so it is passed for the first user only.
    if (!QFile::exists(passwordFile))
        arguments.prepend("-c");
    QProcess hash;
    hash.setProcessChannelMode(QProcess::MergedChannels);
    hash.start(QStandardPaths::findExecutable("mosquitto_passwd", {"/usr/bin", "/usr/sbin"}),
               arguments);
    QFile acl(brokerFile("ambrel.acl"));
    // The access file is touched only after the password has been stored. Append mode creates it
    // if needed and keeps the rules already there; the leading newline separates them from the new
    // block.
    return hash.waitForFinished(30'000) && hash.exitCode() == 0 && acl.open(QIODevice::Append) &&
           acl.write("\nuser " + user + "\n" + rules) >= 0;
}

QByteArray ShippedService::filledExample(const QByteArray& example,
                                         const QHash<QByteArray, QByteArray>& keys)
{
    QList<QByteArray> lines = example.split('\n');
    for (QByteArray& line : lines) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const bool commented = line.startsWith(';');
        const QByteArray key = line.left(equals).mid(commented ? 1 : 0).trimmed();
        // Null both for a key that was not given and for one given as null, so contains() has to
        // tell them apart: the first leaves the line alone, the second comments it out. An empty
        // value that is not null is written as "key = ".
        const QByteArray value = keys.value(key);
        // A commented key is one word; anything else is a comment's own text.
        if (!keys.contains(key) || key.contains(' ') || (commented && value.isNull()))
            continue;
        line = value.isNull() ? "; " + line : key + " = " + value;
    }
    return lines.join('\n');
}

// Loopback is enough because relay and box run in the broker's own namespace. The null CaFile
// makes filledExample() comment that line out.
QHash<QByteArray, QByteArray> ShippedService::brokerKeys(bool tls) const
{
    if (tls)
        return {{"Host", "127.0.0.1"},
                {"Port", "8883"},
                {"CaFile", brokerFile("certs/ca.crt").toUtf8()}};
    return {{"Host", "127.0.0.1"}, {"Port", "1883"}, {"CaFile", QByteArray()}};
}

// Makes a test authority, then the broker's key and request, then the certificate signed by that
// authority. The order is fixed, as each step reads files written by the ones before. The address
// goes into subjectAltName, where TLS clients look for it.
bool ShippedService::makeCertificates()
{
    const QString certs = brokerFile("certs");
    QDir().mkpath(certs);
    const QString extensions = certs + "/broker.ext";
    QFile file(extensions);
    if (!file.open(QIODevice::WriteOnly) || file.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    // Closed here so that the line is on disk before openssl reads it.
    file.close();
    const QString ec = "ec_paramgen_curve:prime256v1";
    // -nodes leaves the keys without a passphrase, so neither the signing step nor the broker
    // stops to ask for one.
    const QList<QStringList> steps{
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", certs + "/ca.key",
         "-out", certs + "/ca.crt", "-subj", "/CN=Ambrel test authority", "-days", "2"},
        {"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", certs + "/broker.key", "-out",
         certs + "/broker.csr", "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", certs + "/broker.csr", "-CA", certs + "/ca.crt", "-CAkey",
         certs + "/ca.key", "-CAcreateserial", "-out", certs + "/broker.crt", "-days", "2",
         "-extfile", extensions},
        // Read by the broker once it has dropped root, as its own key would be.
        {"chgrp", "mosquitto", certs + "/broker.key"},
        {"chmod", "0640", certs + "/broker.key"}};
    for (const QStringList& step : steps) {
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        // The openssl steps start with a subcommand, so the whole list is passed as arguments;
        // chgrp and chmod are programs themselves and get only what follows their name.
        const bool openssl = step.first() != "chgrp" && step.first() != "chmod";
        run.start(openssl ? QStringLiteral("openssl") : step.first(), openssl ? step : step.mid(1));
        if (!run.waitForFinished(30'000) || run.exitCode() != 0) {
            m_error = step.join(' ') + ": " + QString::fromLocal8Bit(run.readAll());
            return false;
        }
    }
    return true;
}

std::unique_ptr<NetnsProcess> ShippedService::startBroker(bool tls)
{
    if (tls && !makeCertificates())
        return nullptr;
    QByteArray config = readFile(
        installed(tls ? "/broker/ambrel.conf.example" : "/broker/ambrel-local.conf.example"));
    config.replace("/etc/mosquitto/", (m_brokerDir + "/").toUtf8());
    const QString path = writeFile("mosquitto.conf", config);
    auto broker = std::make_unique<NetnsProcess>(
        home(), QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/bin", "/sbin"}),
        QStringList{"-c", path});
    // Each namespace has a loopback of its own, so the port must be probed from inside home().
    if (!waitForTcpIn(home(), "127.0.0.1", tls ? 8883 : 1883, 10'000)) {
        m_error = "the broker did not start: " + QString::fromLocal8Bit(broker->output());
        return nullptr;
    }
    return broker;
}

// Later inserts win: the broker's keys, then the remembered password, then the caller's keys.
// Passing brokerKeys(true) thus turns Port 1883 into 8883 and sets CaFile, which a TLS broker
// needs. Without an earlier addRelay() for "orbeck-relay" the password is null and its line is
// commented out.
std::unique_ptr<NetnsProcess> ShippedService::startRelay(const QByteArray& waitFor,
                                                         const QHash<QByteArray, QByteArray>& keys)
{
    QHash<QByteArray, QByteArray> filled = brokerKeys();
    filled.insert("Password", password("orbeck-relay"));
    filled.insert(keys);
    const QByteArray config =
        filledExample(readFile(installed("/orbeck/orbeck-relay.conf.example")), filled);
    const QString path = writeFile("orbeck-relay.conf", config);
    auto relay = std::make_unique<NetnsProcess>(home(), installed("/bin/orbeck-relay"),
                                                QStringList{"--config", path});
    if (!relay->waitForOutput(waitFor, 15'000)) {
        m_error = "orbeck-relay: " + QString::fromLocal8Bit(relay->output());
        return nullptr;
    }
    return relay;
}

// Layers its keys as startRelay() does, so the caller's may replace even SN and Password. The
// remembered password is the one addBox() or addUser() stored under this SN.
std::unique_ptr<NetnsProcess> ShippedService::startBox(const QByteArray& sn,
                                                       const QHash<QByteArray, QByteArray>& keys,
                                                       const QByteArray& waitFor)
{
    QHash<QByteArray, QByteArray> filled = brokerKeys();
    filled.insert("SN", sn);
    filled.insert("Password", password(sn));
    filled.insert(keys);
    const QByteArray config =
        filledExample(readFile(installed("/orbeck/orbeck-box.conf.example")), filled);
    // The SN in the file name lets several boxes run side by side, each with its own
    // configuration.
    const QString path = writeFile("orbeck-box-" + QString::fromUtf8(sn) + ".conf", config);
    auto box = std::make_unique<NetnsProcess>(home(), installed("/bin/orbeck-box"),
                                              QStringList{"--config", path});
    if (!box->waitForOutput(waitFor, 15'000)) {
        m_error = "orbeck-box: " + QString::fromLocal8Bit(box->output());
        return nullptr;
    }
    return box;
}
