/*
 * Tells whether the first count characters are all ASCII hex digits, in either case; zero
 * characters give 0.
 */
#include "list/ishexstring.h"

int IsHexString(const char* text, unsigned count)
{
    if (count == 0)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        const char c = text[i];
        const bool bHex =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!bHex)
            return 0;
    }
    return 1;
}
