// Leaks on purpose. Run under the suites' LeakSanitizer settings it must fail: a leak in our own
// code is reported, whatever the suppression file lets pass in the system's libraries.
#include <cstdio>

namespace {
char* volatile g_pLost = nullptr;
}

int main()
{
    g_pLost = new char[64];
    std::snprintf(g_pLost, 64, "lost");
    g_pLost = nullptr;
    return 0;
}
