/*
 * Converts between the text of a hardware address and its six bytes. parseMacText picks the reader
 * by spelling: the common one checks the separators, drops them and hands twelve digits to the
 * bare reader, while the loose one tries the bare reader first and falls back to hyphenated
 * fields. A text that doesn't fit gives an empty optional, never a partly filled address.
 */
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
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one byte: 'A' and '5' at i = 4 give 10 * 16 + 5 = 165, stored at index
        // 2.
        address[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return address;
}

// Six hyphenated fields of one or two digits; what follows the sixth is not read.
std::optional<MacAddress> readLooseHyphens(std::string_view text)
{
    MacAddress address{};
    size_t pos = 0;
    for (size_t field = 0; field < address.size(); ++field) {
        if (field > 0) {
            if (pos == text.size() || text[pos] != '-')
                return std::nullopt;
            ++pos;
        }
        int value = 0;
        int digitCount = 0;
        // Stops after two digits, so a third one in the first five fields stands where a hyphen is
        // due and fails the text. After the sixth field it is simply left unread.
        while (digitCount < 2 && pos < text.size() && hexDigitValue(text[pos]) >= 0) {
            value = value * 16 + hexDigitValue(text[pos]);
            ++digitCount;
            ++pos;
        }
        if (digitCount == 0)
            return std::nullopt;
        address[field] = static_cast<std::uint8_t>(value);
    }
    return address;
}

std::optional<MacAddress> readCommon(std::string_view text)
{
    // Where the separators stand, if any: after every second digit, or after every fourth.
    size_t group = 0;
    char separator = 0;
    // The length is tested before text[2] or text[4] is read, which keeps both within bounds.
    if (text.size() == kLongestMacText && (text[2] == ':' || text[2] == '-')) {
        group = 2;
        separator = text[2];
    } else if (text.size() == 14 && text[4] == '.') {
        group = 4;
        separator = '.';
    } else if (text.size() != kBareDigits) {
        return std::nullopt;
    }
    std::array<char, kBareDigits> digits{};
    size_t digitCount = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // With group 2 the separators are due at i = 2, 5, 8, 11 and 14; with group 4 at 4 and 9.
        // Either way twelve places remain for digits. Comparing with the one separator found
        // earlier refuses a mix of ':' and '-'.
        if (group > 0 && (i + 1) % (group + 1) == 0) {
            if (text[i] != separator)
                return std::nullopt;
            continue;
        }
        if (digitCount == digits.size() || hexDigitValue(text[i]) < 0)
            return std::nullopt;
        digits[digitCount++] = text[i];
    }
    if (digitCount != kBareDigits)
        return std::nullopt;
    return readBareMac(std::string_view(digits.data(), digits.size()));
}

} // namespace

std::optional<MacAddress> parseMacText(std::string_view text, MacSpelling spelling)
{
    switch (spelling) {
    case MacSpelling::Common:
        return readCommon(text);
    case MacSpelling::LooseHyphens:
        // No text suits both readers: twelve bare digits lack the hyphen the loose reader wants
        // after its first field, and a hyphen is no digit to the bare one.
        if (const std::optional<MacAddress> bare = readBareMac(text))
            return bare;
        return readLooseHyphens(text);
    }
    return std::nullopt;
}

std::string formatMacText(const MacAddress& address)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(kLongestMacText);
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += '-';
        // High half first: 0xA5 picks index 10 and then index 5, giving "A5".
        text += kDigits[address[i] >> 4];
        text += kDigits[address[i] & 0xF];
    }
    return text;
}
