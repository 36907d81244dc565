/*
 * Reads hex digits by character range, and the string test builds on the negative answer for other
 * bytes.
 */
#include "base/ishexstring.h"

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int isHexString(const char* text, unsigned count)
{
    // An empty run would otherwise pass the loop and yield 1.
    if (count == 0)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        if (hexDigitValue(text[i]) < 0)
            return 0;
    }
    return 1;
}
