#include "core/settings/profilestore.h"

#include "core/settings/abandonedlock.h"
#include "core/settings/conffileformat.h"
#include "core/strings/stringtable.h"

#include <fcntl.h>
#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// The file's modification time; nothing when there is no file.
std::optional<timespec> modifiedAt(const QByteArray& path)
{
    struct stat info = {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

qint64 wholeMs(const timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

/// Readers take a file of the same size and time, in milliseconds, for the one they have read,
/// and the file system's clock moves in ticks of some milliseconds: a save of the same size within
/// one tick would go unseen. So a save is stamped at least a millisecond after the file it
/// replaced.
void stampLaterThan(const QByteArray& path, const timespec& replaced)
{
    const std::optional<timespec> written = modifiedAt(path);
    if (!written || wholeMs(*written) > wholeMs(replaced))
        return;
    const qint64 laterMs = wholeMs(replaced) + 1;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(laterMs / 1000), long(laterMs % 1000) * 1'000'000}};
    ::utimensat(AT_FDCWD, path.constData(), times, 0);
}

QString key(const QString& section, const QString& entry)
{
    return section + u'/' + entry;
}

// The file is replaced whole at each save, and the new one takes the old one's mode: so the mode
// is set before the save, on a file made empty for the purpose when there is none yet, and the
// secret never lands in a file that others can read.
void makeOwnerOnly(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
}

} // namespace

QString ProfileStore::userStorePath(const QString& profileName)
{
    // Only this one file is read: no system-wide fallbacks. The path is put together here rather
    // than asked of a QSettings object, which would read the file before its reader is ready to.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           loadString(StringId::IDS_COMPANY_KEY) + u'/' + profileName + QStringLiteral(".conf");
}

ProfileStore::ProfileStore()
    : ProfileStore(userStorePath(QCoreApplication::applicationName()))
{}

ProfileStore::ProfileStore(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, confFileFormat()))
{}

QString ProfileStore::getProfileString(const QString& section, const QString& entry,
                                       const QString& defaultValue) const
{
    const QVariant value = m_settings->value(key(section, entry));
    return value.isValid() ? value.toString() : defaultValue;
}

int ProfileStore::getProfileInt(const QString& section, const QString& entry,
                                int defaultValue) const
{
    const QVariant value = m_settings->value(key(section, entry));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void ProfileStore::writeProfileString(const QString& section, const QString& entry,
                                      const QString& value)
{
    remember(key(section, entry));
    m_settings->setValue(key(section, entry), value);
}

void ProfileStore::writeProfileInt(const QString& section, const QString& entry, int value)
{
    remember(key(section, entry));
    m_settings->setValue(key(section, entry), QString::number(value));
}

void ProfileStore::removeProfileEntry(const QString& section, const QString& entry)
{
    remember(key(section, entry));
    m_settings->remove(key(section, entry));
}

void ProfileStore::keepOwnerOnly()
{
    m_ownerOnly = true;
}

QStringList ProfileStore::entryNames(const QString& section) const
{
    m_settings->beginGroup(section);
    QStringList names = m_settings->childKeys();
    m_settings->endGroup();
    return names;
}

void ProfileStore::remember(const QString& key)
{
    if (!m_unflushed.contains(key))
        m_unflushed.insert(key, m_settings->value(key));
}

void ProfileStore::reload()
{
    // sync() reads the file again when it changed on disk, and writes only what is unflushed.
    if (m_lastFlushFailed)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), confFileFormat());
    m_settings->sync();
}

bool ProfileStore::flush()
{
    if (m_lastFlushFailed)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), confFileFormat());
    // QSettings writes under "<file>.lock"; a writer killed at the wrong moment leaves it empty.
    clearAbandonedLock(m_settings->fileName() + QStringLiteral(".lock"));
    const QByteArray path = QFile::encodeName(m_settings->fileName());
    const std::optional<timespec> replaced = modifiedAt(path);
    if (m_ownerOnly)
        makeOwnerOnly(m_settings->fileName());
    m_settings->sync();
    m_lastFlushFailed = m_settings->status() != QSettings::NoError;
    if (!m_lastFlushFailed && replaced && !m_unflushed.isEmpty())
        stampLaterThan(path, *replaced);
    if (m_lastFlushFailed) {
        for (auto it = m_unflushed.cbegin(); it != m_unflushed.cend(); ++it) {
            if (it.value().isValid())
                m_settings->setValue(it.key(), it.value());
            else
                m_settings->remove(it.key());
        }
    }
    m_unflushed.clear();
    return !m_lastFlushFailed;
}
