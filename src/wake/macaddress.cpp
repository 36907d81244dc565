/*
 * Turns MAC text into six bytes. The wide overload converts to UTF-8 and hands over to the narrow
 * one, which walks the text with a single cursor.
 */
#include "wake/macaddress.h"

#include "list/ishexstring.h"
#include "wake/utility.h"

#include <cwchar>
#include <memory>

std::optional<MacAddress> ReadMacAddress(std::string_view strMAC)
{
    MacAddress address{};
    size_t nPos = 0;
    for (size_t nField = 0; nField < address.size(); ++nField) {
        if (nField > 0) {
            if (nPos == strMAC.size() || strMAC[nPos] != '-')
                return std::nullopt;
            ++nPos;
        }
        int nValue = 0;
        int nDigits = 0;
        // Stops after two digits, so in "123-45" the third digit meets the hyphen check and the
        // text is refused. A lone "a" is a full field and gives 10.
        while (nDigits < 2 && nPos < strMAC.size() && HexDigitValue(strMAC[nPos]) >= 0) {
            nValue = nValue * 16 + HexDigitValue(strMAC[nPos]);
            ++nDigits;
            ++nPos;
        }
        if (nDigits == 0)
            return std::nullopt;
        address[nField] = static_cast<quint8>(nValue);
    }
    return address;
}

std::optional<MacAddress> ReadMacAddress(const wchar_t* pwszMac)
{
    if (!pwszMac)
        return std::nullopt;
    const std::unique_ptr<char[]> pszMac(
        NarrowFromWide(CP_UTF8, pwszMac, static_cast<int>(std::wcslen(pwszMac))));
    if (!pszMac)
        return std::nullopt;
    return ReadMacAddress(std::string_view(pszMac.get()));
}
