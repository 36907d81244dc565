#include "core/settings/profilestore.h"

#include "core/settings/abandonedlock.h"
#include "core/settings/conffileformat.h"
#include "core/strings/stringtable.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {

QString key(const QString& section, const QString& entry)
{
    return section + u'/' + entry;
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
    m_settings->sync();
    m_lastFlushFailed = m_settings->status() != QSettings::NoError;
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
