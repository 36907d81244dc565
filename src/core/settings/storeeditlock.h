#pragma once

#include <QString>

/// Held while a program reads the stored list, changes it and writes it back, so that two programs
/// editing at once (the window and orbeck-cli, or two orbeck-cli) don't lose each other's change.
/// An exclusive flock on "<store file>.edit.lock": the kernel lets go of it when its holder ends,
/// however it ends, so no lock outlives its program.
class StoreEditLock final
{
public:
    /// Waits up to timeoutMs for the lock.
    explicit StoreEditLock(const QString& storeFile, int timeoutMs = 10'000);
    ~StoreEditLock();
    Q_DISABLE_COPY_MOVE(StoreEditLock)

    bool isLocked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
