/*
 * Converts text between wchar_t and the bytes of a code page by building a std::string or
 * std::wstring and copying it into a new array for the caller. UTF-8 goes through QString. CP_ACP
 * goes one character at a time through the C library's multibyte functions, so its result depends
 * on the LC_CTYPE locale in force at the call.
 */
#include "core/wake/utility.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <new>
#include <QString>
#include <string>

namespace {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Characters of the locale's encoding; a character it lacks becomes '?'.
std::string narrowInLocale(const wchar_t* pwszText, int nCount)
{
    std::string bytes;
    std::mbstate_t state{};
    // MB_LEN_MAX bounds the bytes of one character in every locale, so wcrtomb cannot overrun the
    // buffer.
    char buffer[MB_LEN_MAX];
    for (int i = 0; i < nCount; ++i) {
        const size_t nLength = std::wcrtomb(buffer, pwszText[i], &state);
        if (nLength == static_cast<size_t>(-1)) {
            bytes += '?';
            // A failed conversion leaves the shift state unspecified, so the next character starts
            // from the initial one.
            state = std::mbstate_t{};
        } else {
            bytes.append(buffer, nLength);
        }
    }
    return bytes;
}

std::wstring widenInLocale(const char* pszText, int nCount)
{
    std::wstring text;
    std::mbstate_t state{};
    size_t nPos = 0;
    const size_t nEnd = static_cast<size_t>(nCount);
    while (nPos < nEnd) {
        wchar_t wch = 0;
        const size_t nUsed = std::mbrtowc(&wch, pszText + nPos, nEnd - nPos, &state);
        if (nUsed == static_cast<size_t>(-2)) {
            // A character cut off by the end of the text.
            text += kReplacementCharacter;
            break;
        }
        if (nUsed == static_cast<size_t>(-1)) {
            text += kReplacementCharacter;
            state = std::mbstate_t{};
            // Skips a single byte, so that a valid character right after a bad byte is still read:
            // in a UTF-8 locale the bytes FF 41 give U+FFFD and 'A'.
            ++nPos;
            continue;
        }
        text += wch;
        nPos += nUsed == 0 ? 1 : nUsed; // 0: an embedded NUL, which is a character of its own
    }
    return text;
}

} // namespace

char* NarrowFromWide(int nCodePage, const wchar_t* pwszText, int nCount)
{
    if (!pwszText || nCount < 0)
        return nullptr;
    std::string bytes;
    if (nCodePage == CP_UTF8) {
        const QByteArray utf8 = QString::fromWCharArray(pwszText, nCount).toUtf8();
        bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    } else if (nCodePage == CP_ACP)
        bytes = narrowInLocale(pwszText, nCount);
    else
        return nullptr;

    char* pszResult = new (std::nothrow) char[bytes.size() + 1];
    if (!pszResult)
        return nullptr;
    // Copied by size, since the text may hold embedded NULs at which a string copy would stop.
    std::memcpy(pszResult, bytes.data(), bytes.size());
    pszResult[bytes.size()] = '\0';
    return pszResult;
}

wchar_t* WideFromNarrow(int nCodePage, const char* pszText, int nCount)
{
    if (!pszText || nCount <= 0)
        return nullptr;
    std::wstring text;
    if (nCodePage == CP_UTF8)
        text = QString::fromUtf8(pszText, nCount).toStdWString();
    else if (nCodePage == CP_ACP)
        text = widenInLocale(pszText, nCount);
    else
        return nullptr;
    // Bytes can be given and still yield no characters: EF BB BF alone is a byte-order mark, which
    // QString::fromUtf8 drops.
    if (text.empty())
        return nullptr;

    wchar_t* pwszResult = new (std::nothrow) wchar_t[text.size() + 1];
    if (!pwszResult)
        return nullptr;
    std::wmemcpy(pwszResult, text.data(), text.size());
    pwszResult[text.size()] = L'\0';
    return pwszResult;
}
