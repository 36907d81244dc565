#pragma once

/// The value of a hex digit (0-9, a-f, A-F); -1 for any other byte.
int hexDigitValue(char c);

/// 1 when count is above 0 and each of the count bytes from text is a hex digit (0-9, a-f, A-F),
/// else 0. Reads exactly count bytes, stopping at the first that is not a hex digit.
int isHexString(const char* text, unsigned count);
