#include "core/settings/abandonedlock.h"

#include <chrono>
#include <fcntl.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A writer takes its exclusive flock right after creating the lock file; an empty, unheld lock
// this old belongs to no one.
constexpr auto kCreatorGrace = 200ms;
constexpr auto kGiveUpAfter = 1000ms;
constexpr auto kRetryEvery = 50ms;

enum class Verdict
{
    Absent,    ///< no lock, or one that a live process holds or has filled in
    Abandoned, ///< removed
    TooYoung,  ///< empty and unheld, but its creator may not have locked it yet
};

std::chrono::nanoseconds ageOf(const struct stat& info)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto modified =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - modified;
}

Verdict inspect(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Verdict::Absent;
    Verdict verdict = Verdict::Absent;
    struct stat opened
    {};
    struct stat named
    {};
    // Holding the flock ourselves keeps a new writer from taking the file while we look at it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
        S_ISREG(opened.st_mode) && opened.st_size == 0) {
        if (ageOf(opened) < kCreatorGrace) {
            verdict = Verdict::TooYoung;
        } else if (::stat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev &&
                   named.st_ino == opened.st_ino && ::unlink(path.constData()) == 0) {
            verdict = Verdict::Abandoned;
        }
    }
    ::close(fd);
    return verdict;
}

} // namespace

void clearAbandonedLock(const QString& lockFilePath)
{
    const QByteArray path = QFile::encodeName(lockFilePath);
    const QDeadlineTimer deadline(kGiveUpAfter);
    while (inspect(path) == Verdict::TooYoung && !deadline.hasExpired())
        QThread::msleep(static_cast<unsigned long>(kRetryEvery.count()));
}
