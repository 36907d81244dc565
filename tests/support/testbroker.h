#pragma once

#include "netnsprocess.h"

#include <memory>
#include <QList>
#include <QTemporaryDir>

/// A Mosquitto broker of the test's own, inside one of its namespaces, listening on one address:
/// no anonymous clients, the given users with their passwords (hashed with mosquitto_passwd) and
/// the given access rules. Stopped with the object.
class TestBroker final
{
public:
    struct User
    {
        QByteArray name;
        QByteArray password;
    };

    /// extraConfig is appended to the broker's configuration as it is.
    TestBroker(const QString& netns, const QByteArray& address, quint16 port,
               const QList<User>& users, const QByteArray& acl, const QByteArray& extraConfig = {});
    ~TestBroker();
    Q_DISABLE_COPY_MOVE(TestBroker)

    /// Empty once the broker takes connections; else what went wrong.
    const QString& error() const { return m_error; }
    QByteArray output() { return m_process ? m_process->output() : QByteArray(); }
    /// The broker's process, to freeze and thaw it.
    NetnsProcess& process() { return *m_process; }

    /// A fresh password no test writes down.
    static QByteArray newPassword();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<NetnsProcess> m_process;
    QString m_error;
};
