#pragma once

#include "netns.h"
#include "netnsprocess.h"

#include <memory>
#include <QHash>
#include <QTemporaryDir>

/// The power-on service set up as "Run your own power-on service" says, for a first try on one
/// machine, with the files the packages ship: the relay's and the box's components are installed
/// into a folder of the test's own (DESTDIR), and their scripts and example files are used from
/// there. In namespaces of the test's own:
///
///   cloud (the windows)           home (broker, relay, box)         pc
///   203.0.113.1/24 ------------- 203.0.113.2/24
///                                192.0.2.1/24 --------------- 192.0.2.2/24 (the sleeping PC)
///
/// What the README places in /etc/mosquitto goes to a folder of the test's own instead; that path
/// is all that is changed in the broker's example.
class ShippedService final
{
public:
    static constexpr char kRelayAddress[] = "203.0.113.2";
    static constexpr quint16 kRelayPort = 8080; // the relay example's Listen
    static constexpr char kPcAddress[] = "192.0.2.2";

    ShippedService();
    Q_DISABLE_COPY_MOVE(ShippedService)

    /// Empty once the namespaces and the installed files are ready.
    const QString& error() const { return m_error; }
    QString cloud() const { return m_netns.name("cloud"); }
    QString home() const { return m_netns.name("home"); }
    QString pc() const { return m_netns.name("pc"); }

    /// add-relay.sh USER or add-box.sh SN with the broker's files in the test's folder, and the
    /// password on standard input as a script gives it. The script's output; error() on failure.
    QByteArray addRelay(const QByteArray& user = "orbeck-relay");
    QByteArray addBox(const QByteArray& sn);
    /// A user with a password and these access rules instead of a script's, as after a
    /// forgotten or mistyped step.
    bool addUser(const QByteArray& user, const QByteArray& rules);
    QByteArray password(const QByteArray& user) const { return m_passwords.value(user); }
    /// The broker's password or ACL file ("ambrel.passwd", "ambrel.acl").
    QString brokerFile(const QString& name) const;

    /// Mosquitto with a shipped example: the one-machine one (loopback, 1883), or with tls the
    /// TLS one (8883), with a certificate for 127.0.0.1 made here where the README says to put
    /// the broker's own. Null, with error() set, unless it takes connections.
    std::unique_ptr<NetnsProcess> startBroker(bool tls = false);
    /// What the relay's and the box's files say for the broker started: Host, Port, CaFile.
    QHash<QByteArray, QByteArray> brokerKeys(bool tls = false) const;
    /// The relay with the shipped example, filled in as the README says for one machine (Host,
    /// Port, Password, no CaFile) or with further keys; waits for the text in its log.
    std::unique_ptr<NetnsProcess> startRelay(const QByteArray& waitFor = "subscription confirmed",
                                             const QHash<QByteArray, QByteArray>& keys = {});
    /// The box likewise (SN, Host, Port, Password, no CaFile), with further keys set.
    std::unique_ptr<NetnsProcess> startBox(const QByteArray& sn,
                                           const QHash<QByteArray, QByteArray>& keys = {},
                                           const QByteArray& waitFor = "subscription confirmed");

    /// The example's text with each key's value replaced (a null value comments the key out); a
    /// key the example shows commented out is set, as a user who follows its comment would.
    static QByteArray filledExample(const QByteArray& example,
                                    const QHash<QByteArray, QByteArray>& keys);
    /// The installed file whose path ends so; empty if none.
    QString installedFile(const QString& ending) const { return installed(ending); }

private:
    bool makeCertificates();
    QByteArray runScript(const QString& script, const QByteArray& name);
    QString installed(const QString& pattern) const;
    QString writeFile(const QString& name, const QByteArray& content);

    NetnsGroup m_netns;
    QTemporaryDir m_dir;
    QString m_root;      ///< where the components are installed
    QString m_brokerDir; ///< stands for /etc/mosquitto
    QHash<QByteArray, QByteArray> m_passwords;
    QString m_error;
};

#define ORBECK_SHIPPED_SERVICE(var)                                                                \
    ORBECK_SKIP_WITHOUT_NETNS();                                                                   \
    ShippedService var;                                                                            \
    QVERIFY2(var.error().isEmpty(), qPrintable(var.error()))
