#include "gui/app/orbeckapp.h"

#include "core/net/networkwatcher.h"
#include "core/settings/profilestore.h"
#include "core/strings/qttranslations.h"
#include "core/strings/stringtable.h"
#include "gui/app/orbeckdlg.h"

COrbeckApp::COrbeckApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    installQtTranslations(*this);
}

bool COrbeckApp::initInstance()
{
    // The application name stays Qt's default, the executable's name: it names the settings file
    // and captions every message box.
    setOrganizationName(loadString(StringId::IDS_COMPANY_KEY));
    setApplicationVersion(QStringLiteral(ORBECK_VERSION));
    setDesktopFileName(QStringLiteral("example.ambrel.orbeck"));

    ProfileStore store;
    SystemNetworkWatcher watcher;
    COrbeckDlg dlg(store, watcher);
    dlg.exec();
    return false;
}
