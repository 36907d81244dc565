#pragma once

#include <QLockFile>
#include <QString>

/// Held while a program reads the stored list, changes it and writes it back, so that two programs
/// editing at once (the window and orbeck-cli, or two orbeck-cli) don't lose each other's change.
/// The lock file is "<store file>.edit.lock"; one left by a dead process is taken over.
class StoreEditLock final
{
public:
    /// Waits up to timeoutMs for the lock.
    explicit StoreEditLock(const QString& storeFile, int timeoutMs = 10'000);
    Q_DISABLE_COPY_MOVE(StoreEditLock)

    bool IsLocked() const { return m_lock.isLocked(); }

private:
    QLockFile m_lock;
};
