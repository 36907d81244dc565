// Leaks on purpose. Run under the suites' LeakSanitizer settings it must fail: a leak in our own
// code is reported, whatever the suppression file lets pass in the system's libraries.
#include <cstdio>

namespace {
char* volatile g_lost = nullptr;
}

int main()
{
    g_lost = new char[64];
    std::snprintf(g_lost, 64, "lost");
    g_lost = nullptr;
    return 0;
}
