#include "gui/app/orbeckapp.h"
#include "orbeck/infooptions.h"
#include "orbeck/windowsystemguard.h"

#include <memory>

int main(int argc, char** argv)
{
    // Before the application object, which needs a display: --version works over ssh too.
    if (const std::optional<int> code = answerInfoOptions(argc, argv))
        return *code;
    auto guard = std::make_unique<WindowSystemGuard>();
    COrbeckApp app(argc, argv);
    guard.reset();
    return app.initInstance() ? COrbeckApp::exec() : 0;
}
