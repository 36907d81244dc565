/*
 * Gives the stored settings typed readers and writers over the ProfileStore they are handed, with
 * no value cached here. The check functions trim a text, test it, and return either the value or
 * an error message; the port and IPv6 readers run stored text through the same checks and put the
 * default in place of a rejected value. Writers take the edit lock, change the store and flush it,
 * but don't check what they are given, so a caller runs the matching check first.
 */
#include "core/settings/appsettings.h"

#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/serviceaddress.h"
#include "core/settings/storeeditlock.h"
#include "core/strings/stringtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString shippedProductPage()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {exeDir.filePath(QStringLiteral("../share/orbeck/product.html")),
          exeDir.filePath(QStringLiteral("product.html"))}) {
        const QFileInfo info(candidate);
        // False for a missing path or a directory, so the canonical path, which is empty for a
        // missing file, is asked only of a real one. A program in /usr/bin gets
        // /usr/share/orbeck/product.html, with the ".." resolved.
        if (info.isFile())
            return QUrl::fromLocalFile(info.canonicalFilePath()).toString();
    }
    return {};
}

namespace {

const QString kInfoUrlEntry = QStringLiteral("InfoUrl");

// Under the edit lock, so that a program reading the list to change it never meets this save.
bool writeString(ProfileStore& store, const QString& section, const QString& entry,
                 const QString& value)
{
    // Held until the function returns, so the lock covers the flush as well as the change in
    // memory.
    const StoreEditLock lock(store.fileName());
    store.writeProfileString(section, entry, value);
    return store.flush();
}

} // namespace

QString computerDefault(const ProfileStore& store)
{
    return store.getProfileString(kComputerListSection, kComputerDefaultEntry);
}

bool setComputerDefault(ProfileStore& store, const QString& name)
{
    return writeString(store, kComputerListSection, kComputerDefaultEntry, name);
}

QString infoUrl(const ProfileStore& store)
{
    const QString url = store.getProfileString(kSettingsSection, kInfoUrlEntry);
    // An empty stored value counts as unset, so storing an empty text brings the shipped page
    // back.
    return url.isEmpty() ? shippedProductPage() : url;
}

bool setInfoUrl(ProfileStore& store, const QString& url)
{
    return writeString(store, kSettingsSection, kInfoUrlEntry, url);
}

QString serviceHost(const ProfileStore& store)
{
    return store.getProfileString(kSettingsSection, kServiceHostEntry);
}

bool setServiceHost(ProfileStore& store, const QString& host)
{
    return writeString(store, kSettingsSection, kServiceHostEntry, host);
}

std::optional<QString> checkServiceHost(const QString& text, QString& error)
{
    const QString value = text.trimmed();
    // Empty text skips the parser because having no service is a valid choice. The result then
    // holds an empty string, which callers must tell apart from nullopt, the sign of a bad
    // address.
    if (!value.isEmpty() && !parseServiceAddress(value, error))
        return std::nullopt;
    return value;
}

int wakePort(const ProfileStore& store)
{
    // The message is dropped: a missing or bad stored port quietly becomes the default.
    QString unused;
    return checkWakePort(store.getProfileString(kSettingsSection, kWakePortEntry), unused)
        .value_or(kDefaultWakePort);
}

std::optional<int> checkWakePort(const QString& text, QString& error)
{
    bool number = false;
    const int port = text.trimmed().toInt(&number);
    // A number too large for int clears the flag, while 70000 converts and fails the range. The
    // error quotes the text as given, before trimming.
    if (number && port >= 1 && port <= 65535)
        return port;
    error = loadString(StringId::IDS_WAKE_PORT_BAD).arg(text);
    return std::nullopt;
}

bool setWakePort(ProfileStore& store, int port)
{
    const StoreEditLock lock(store.fileName());
    store.writeProfileInt(kSettingsSection, kWakePortEntry, port);
    return store.flush();
}

bool wakeIPv6(const ProfileStore& store)
{
    QString unused;
    return checkWakeIPv6(store.getProfileString(kSettingsSection, kWakeIPv6Entry), unused)
        .value_or(false);
}

std::optional<bool> checkWakeIPv6(const QString& text, QString& error)
{
    const QString value = text.trimmed();
    // Words match in any case, so "TRUE" passes, but "yes", "2" and empty text end in the error,
    // which wakeIPv6 reads as false.
    if (value == u'1' || value.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (value == u'0' || value.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    error = loadString(StringId::IDS_WAKE_IPV6_BAD).arg(text);
    return std::nullopt;
}

bool setWakeIPv6(ProfileStore& store, bool on)
{
    const StoreEditLock lock(store.fileName());
    store.writeProfileInt(kSettingsSection, kWakeIPv6Entry, on ? 1 : 0);
    return store.flush();
}
