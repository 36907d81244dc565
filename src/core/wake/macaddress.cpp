#include "core/wake/macaddress.h"

#include "core/list/ishexstring.h"
#include "core/wake/utility.h"

#include <cwchar>
#include <memory>

namespace {

constexpr size_t kBareDigits = 12;

// The list's second form: exactly twelve hex digits, nothing before or after.
std::optional<MacAddress> readBareMac(std::string_view strMAC)
{
    if (strMAC.size() != kBareDigits)
        return std::nullopt;
    MacAddress address{};
    for (size_t i = 0; i < kBareDigits; i += 2) {
        const int nHigh = HexDigitValue(strMAC[i]);
        const int nLow = HexDigitValue(strMAC[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return std::nullopt;
        address[i / 2] = static_cast<quint8>(nHigh * 16 + nLow);
    }
    return address;
}

} // namespace

std::optional<MacAddress> ReadMacAddress(std::string_view strMAC)
{
    if (const std::optional<MacAddress> bare = readBareMac(strMAC))
        return bare;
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
