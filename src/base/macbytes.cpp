#include "base/macbytes.h"

#include "base/ishexstring.h"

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
        address[i / 2] = static_cast<std::uint8_t>(nHigh * 16 + nLow);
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
        address[nField] = static_cast<std::uint8_t>(nValue);
    }
    return address;
}

std::optional<MacAddress> ParseMacText(std::string_view text)
{
    // Where the separators stand, if any: after every second digit, or after every fourth.
    size_t nGroup = 0;
    char separator = 0;
    if (text.size() == 17 && (text[2] == ':' || text[2] == '-')) {
        nGroup = 2;
        separator = text[2];
    } else if (text.size() == 14 && text[4] == '.') {
        nGroup = 4;
        separator = '.';
    } else if (text.size() != kBareDigits) {
        return std::nullopt;
    }
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        if (nGroup > 0 && (i + 1) % (nGroup + 1) == 0) {
            if (text[i] != separator)
                return std::nullopt;
            continue;
        }
        if (HexDigitValue(text[i]) < 0)
            return std::nullopt;
        digits += text[i];
    }
    if (digits.size() != kBareDigits)
        return std::nullopt;
    return readBareMac(digits);
}

std::string FormatMacText(const MacAddress& address)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += '-';
        text += kDigits[address[i] >> 4];
        text += kDigits[address[i] & 0xF];
    }
    return text;
}
