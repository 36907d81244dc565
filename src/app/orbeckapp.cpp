#include "app/orbeckapp.h"

#include "app/orbeckdlg.h"
#include "app/stringtable.h"
#include "list/profilestore.h"

COrbeckApp::COrbeckApp(int& argc, char** argv)
    : QApplication(argc, argv)
{}

bool COrbeckApp::InitInstance()
{
    // The application name stays Qt's default, the executable's name: it names the settings file
    // and captions every message box.
    setOrganizationName(LoadString(StringId::IDS_COMPANY_KEY));
    setApplicationVersion(QStringLiteral(ORBECK_VERSION));
    setDesktopFileName(QStringLiteral("orbeck"));

    ProfileStore store;
    COrbeckDlg dlg(store);
    dlg.exec();
    return false;
}
