#pragma once

// Text conversions between wide text (wchar_t) and the bytes of a code page. Both return a
// newly allocated, NUL-terminated array that the caller owns and releases with delete[].

/// The locale's own encoding (LC_CTYPE).
inline constexpr int CP_ACP = 0;
/// UTF-8.
inline constexpr int CP_UTF8 = 65001;

/// The count wide characters of pwszText (the terminator not counted) as bytes of nCodePage. Null
/// for a null text, a negative count, a code page other than the two above or a failed
/// allocation; a count of 0 gives an empty string. Characters the locale cannot represent become
/// '?'.
char* NarrowFromWide(int nCodePage, const wchar_t* pwszText, int nCount);

/// The nCount bytes of pszText (the terminator not counted), read in nCodePage, as wide text. Null
/// for a null text, a count of 0 or less, a code page other than the two above, a text that
/// converts to no characters or a failed allocation. Bytes that are no valid character become
/// U+FFFD.
wchar_t* WideFromNarrow(int nCodePage, const char* pszText, int nCount);
