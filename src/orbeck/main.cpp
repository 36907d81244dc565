#include "gui/app/orbeckapp.h"

int main(int argc, char** argv)
{
    COrbeckApp app(argc, argv);
    return app.InitInstance() ? COrbeckApp::exec() : 0;
}
