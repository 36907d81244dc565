#pragma once

#include <memory>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>

/// The per-user settings store: named texts and integers in sections, read with a default for
/// missing values. Backed by ~/.config/Tarnoc/<application name>.conf (see confFileFormat()).
/// Writes are collected in memory and reach the file, whole and atomically, at Flush().
class ProfileStore final
{
public:
    /// The store of the running program: organization from the string table, application name
    /// from the executable.
    ProfileStore();
    /// A store in a given file, for tests and tools.
    explicit ProfileStore(const QString& filePath);

    /// The file of this user's store for a program: ~/.config/<organization>/<profileName>.conf,
    /// the organization from the string table. The window and orbeck-cli share "orbeck".
    static QString userStorePath(const QString& profileName);
    Q_DISABLE_COPY_MOVE(ProfileStore)

    QString getProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue = {}) const;
    int getProfileInt(const QString& section, const QString& entry, int defaultValue) const;
    void writeProfileString(const QString& section, const QString& entry, const QString& value);
    void writeProfileInt(const QString& section, const QString& entry, int value);

    /// Takes a value out of the store at the next Flush().
    void removeProfileEntry(const QString& section, const QString& entry);

    /// From the next Flush() on, the file is readable and writable by its owner only (0600), and
    /// stays so: for a store that holds a secret.
    void keepOwnerOnly();

    /// The names of the values present in a section.
    QStringList entryNames(const QString& section) const;

    /// Writes what changed to the file in one atomic step. False when the file could not be
    /// written: the changes are then dropped, and the store holds what the file holds.
    bool flush();

    QString fileName() const { return m_settings->fileName(); }

    /// Reads the file afresh, for changes another process saved meanwhile. Writes not flushed yet
    /// are kept.
    void reload();

private:
    void remember(const QString& key);

    // A QSettings object keeps the first error it met for good; after a failed write the store
    // takes a fresh one, so that the next Flush() reports its own outcome.
    mutable std::unique_ptr<QSettings> m_settings;
    bool m_lastFlushFailed = false;
    bool m_ownerOnly = false;
    // What each key written since the last Flush() held before (invalid: it was absent). Qt keeps
    // unwritten changes pending for the file, and a later write of anything would carry them.
    QHash<QString, QVariant> m_unflushed;
};
