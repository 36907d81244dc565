#include "base/secureon.h"

#include "base/macbytes.h"

namespace {

// "a.b.c.d", each a decimal number from 0 to 255 of one to three digits.
std::optional<SecureOnPassword> parseDottedFour(std::string_view text)
{
    SecureOnPassword password;
    std::size_t pos = 0;
    for (std::size_t field = 0; field < 4; ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 3) {
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return std::nullopt;
        password.bytes[field] = static_cast<std::uint8_t>(value);
    }
    if (pos != text.size())
        return std::nullopt;
    password.length = 4;
    return password;
}

} // namespace

std::optional<SecureOnPassword> parseSecureOnText(std::string_view text)
{
    if (const std::optional<MacAddress> six = parseMacText(text)) {
        SecureOnPassword password;
        password.bytes = *six;
        password.length = 6;
        return password;
    }
    return parseDottedFour(text);
}

std::string maskedSecret(std::string_view text)
{
    // A fixed mask would hide the length too, but a password has only two lengths anyway, and a
    // user checking the list wants to see which of them is stored.
    return std::string(text.size(), '*');
}
