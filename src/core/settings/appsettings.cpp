#include "core/settings/appsettings.h"

#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/storeeditlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString ShippedProductPage()
{
    const QDir exeDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {exeDir.filePath(QStringLiteral("../share/orbeck/product.html")),
          exeDir.filePath(QStringLiteral("product.html"))}) {
        const QFileInfo info(candidate);
        if (info.isFile())
            return QUrl::fromLocalFile(info.canonicalFilePath()).toString();
    }
    return {};
}

namespace {

const QString kInfoUrlEntry = QStringLiteral("InfoUrl");
const QString kServiceHostEntry = QStringLiteral("ServiceHost");
const QString kWakePortEntry = QStringLiteral("WakePort");

// Under the edit lock, so that a program reading the list to change it never meets this save.
bool writeString(ProfileStore& store, const QString& section, const QString& entry,
                 const QString& value)
{
    const StoreEditLock lock(store.FileName());
    store.WriteProfileString(section, entry, value);
    return store.Flush();
}

} // namespace

QString ComputerDefault(const ProfileStore& store)
{
    return store.GetProfileString(kComputerListSection, kComputerDefaultEntry);
}

bool SetComputerDefault(ProfileStore& store, const QString& name)
{
    return writeString(store, kComputerListSection, kComputerDefaultEntry, name);
}

QString InfoUrl(const ProfileStore& store)
{
    const QString url = store.GetProfileString(kSettingsSection, kInfoUrlEntry);
    return url.isEmpty() ? ShippedProductPage() : url;
}

bool SetInfoUrl(ProfileStore& store, const QString& url)
{
    return writeString(store, kSettingsSection, kInfoUrlEntry, url);
}

QString ServiceHost(const ProfileStore& store)
{
    const QString host = store.GetProfileString(kSettingsSection, kServiceHostEntry);
    return host.isEmpty() ? kDefaultServiceHost : host;
}

bool SetServiceHost(ProfileStore& store, const QString& host)
{
    return writeString(store, kSettingsSection, kServiceHostEntry, host);
}

int WakePort(const ProfileStore& store)
{
    const int port = store.GetProfileInt(kSettingsSection, kWakePortEntry, kDefaultWakePort);
    return port >= 1 && port <= 65535 ? port : kDefaultWakePort;
}

bool SetWakePort(ProfileStore& store, int port)
{
    const StoreEditLock lock(store.FileName());
    store.WriteProfileInt(kSettingsSection, kWakePortEntry, port);
    return store.Flush();
}
