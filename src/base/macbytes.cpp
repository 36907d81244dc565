#include "base/macbytes.h"

#include "base/ishexstring.h"

namespace {

constexpr size_t kBareDigits = 12;

// Exactly twelve hex digits, nothing before or after.
std::optional<MacAddress> readBareMac(std::string_view text)
{
    if (text.size() != kBareDigits)
        return std::nullopt;
    MacAddress address{};
    for (size_t i = 0; i < kBareDigits; i += 2) {
        const int nHigh = HexDigitValue(text[i]);
        const int nLow = HexDigitValue(text[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return std::nullopt;
        address[i / 2] = static_cast<std::uint8_t>(nHigh * 16 + nLow);
    }
    return address;
}

// Six hyphenated fields of one or two digits; what follows the sixth is not read.
std::optional<MacAddress> readLooseHyphens(std::string_view text)
{
    MacAddress address{};
    size_t nPos = 0;
    for (size_t nField = 0; nField < address.size(); ++nField) {
        if (nField > 0) {
            if (nPos == text.size() || text[nPos] != '-')
                return std::nullopt;
            ++nPos;
        }
        int nValue = 0;
        int nDigits = 0;
        while (nDigits < 2 && nPos < text.size() && HexDigitValue(text[nPos]) >= 0) {
            nValue = nValue * 16 + HexDigitValue(text[nPos]);
            ++nDigits;
            ++nPos;
        }
        if (nDigits == 0)
            return std::nullopt;
        address[nField] = static_cast<std::uint8_t>(nValue);
    }
    return address;
}

std::optional<MacAddress> readCommon(std::string_view text)
{
    // Where the separators stand, if any: after every second digit, or after every fourth.
    size_t nGroup = 0;
    char separator = 0;
    if (text.size() == kLongestMacText && (text[2] == ':' || text[2] == '-')) {
        nGroup = 2;
        separator = text[2];
    } else if (text.size() == 14 && text[4] == '.') {
        nGroup = 4;
        separator = '.';
    } else if (text.size() != kBareDigits) {
        return std::nullopt;
    }
    std::array<char, kBareDigits> digits{};
    size_t nDigits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (nGroup > 0 && (i + 1) % (nGroup + 1) == 0) {
            if (text[i] != separator)
                return std::nullopt;
            continue;
        }
        if (nDigits == digits.size() || HexDigitValue(text[i]) < 0)
            return std::nullopt;
        digits[nDigits++] = text[i];
    }
    if (nDigits != kBareDigits)
        return std::nullopt;
    return readBareMac(std::string_view(digits.data(), digits.size()));
}

} // namespace

std::optional<MacAddress> ParseMacText(std::string_view text, MacSpelling spelling)
{
    switch (spelling) {
    case MacSpelling::Common:
        return readCommon(text);
    case MacSpelling::LooseHyphens:
        if (const std::optional<MacAddress> bare = readBareMac(text))
            return bare;
        return readLooseHyphens(text);
    }
    return std::nullopt;
}

std::string FormatMacText(const MacAddress& address)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kLongestMacText);
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += '-';
        text += kDigits[address[i] >> 4];
        text += kDigits[address[i] & 0xF];
    }
    return text;
}
