#include "gui/app/orbeckapp.h"
#include "orbeck/infooptions.h"

int main(int argc, char** argv)
{
    // Before the application object, which needs a display: --version works over ssh too.
    if (const std::optional<int> code = AnswerInfoOptions(argc, argv))
        return *code;
    COrbeckApp app(argc, argv);
    return app.InitInstance() ? COrbeckApp::exec() : 0;
}
