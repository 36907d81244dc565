#include "core/settings/storeeditlock.h"

#include "core/settings/abandonedlock.h"

namespace {

QString lockPath(const QString& storeFile)
{
    return storeFile + QStringLiteral(".edit.lock");
}

} // namespace

StoreEditLock::StoreEditLock(const QString& storeFile, int timeoutMs)
    : m_lock(lockPath(storeFile))
{
    ClearAbandonedLock(lockPath(storeFile));
    m_lock.tryLock(timeoutMs);
}
