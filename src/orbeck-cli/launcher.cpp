// orbeck-cli itself: a plain wake by MAC is done here without loading Qt, which is most of a Qt
// program's start-up; every other command line goes to the full program, orbeck-cli-full.

#include "orbeck-cli/quickwake.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ownFolder()
{
    char buffer[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    const std::string path(buffer, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "wake") == 0) {
        const std::vector<std::string> targets(argv + 2, argv + argc);
        if (const std::optional<int> exitCode = quickWake(targets))
            return *exitCode;
    }
    // Beside this program in a build; under libexec once installed.
    const std::string folder = ownFolder();
    for (const std::string& full :
         {folder + "/orbeck-cli-full", folder + "/../libexec/orbeck/orbeck-cli-full"}) {
        if (::access(full.c_str(), X_OK) == 0) {
            ::execv(full.c_str(), argv);
            break;
        }
    }
    std::fprintf(stderr, "orbeck-cli-full: %s\n", std::strerror(errno));
    return 1;
}
