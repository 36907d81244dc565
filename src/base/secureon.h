#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// A SecureOn password: the bytes a network adapter wants after the sixteen copies of its address.
/// Six bytes, written as a MAC is, or four, dotted as an IPv4 address is ("etherwake -p" takes
/// both).
struct SecureOnPassword
{
    std::array<std::uint8_t, 6> bytes{};
    std::size_t length = 0;

    bool operator==(const SecureOnPassword&) const = default;
};

/// The password a text spells: a MAC in any common form (six bytes), or four decimal numbers from
/// 0 to 255 joined by dots (four bytes). Nothing for anything else, the empty text included.
std::optional<SecureOnPassword> parseSecureOnText(std::string_view text);

/// What output shows in place of a password: as many asterisks as the text, never the text.
std::string maskedSecret(std::string_view text);
