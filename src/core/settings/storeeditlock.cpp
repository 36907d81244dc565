/*
 * Takes an advisory flock by polling and drops it by closing the descriptor; the lock file itself
 * stays on disk.
 */
#include "core/settings/storeeditlock.h"

#include <cerrno>
#include <fcntl.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <sys/file.h>
#include <unistd.h>

StoreEditLock::StoreEditLock(const QString& storeFile, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(storeFile + QStringLiteral(".edit.lock"));
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    const QDeadlineTimer deadline(timeoutMs);
    // Only a lock held elsewhere is worth another try; a timeout of zero still makes one attempt.
    while (!(m_locked = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
           !deadline.hasExpired())
        QThread::msleep(20);
}

StoreEditLock::~StoreEditLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
