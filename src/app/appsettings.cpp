#include "app/appsettings.h"

#include "list/profilestore.h"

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

QString InfoUrl(const ProfileStore& store)
{
    const QString url = store.GetProfileString(kSettingsSection, QStringLiteral("InfoUrl"));
    return url.isEmpty() ? ShippedProductPage() : url;
}

QString ServiceHost(const ProfileStore& store)
{
    const QString host = store.GetProfileString(kSettingsSection, QStringLiteral("ServiceHost"));
    return host.isEmpty() ? kDefaultServiceHost : host;
}

int WakePort(const ProfileStore& store)
{
    const int port =
        store.GetProfileInt(kSettingsSection, QStringLiteral("WakePort"), kDefaultWakePort);
    return port >= 1 && port <= 65535 ? port : kDefaultWakePort;
}
