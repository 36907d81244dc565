#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The six bytes of a hardware address, first field first, as they go on the wire.
using MacAddress = std::array<std::uint8_t, 6>;

/// Reads a MAC text in either of the list's forms: exactly twelve hex digits ("0123456789AF"), or
/// six fields such as "01-23-45-67-89-AF", where each field is one or two hex digits, fields are
/// joined by single hyphens and whatever follows the sixth field is ignored. Either case. Nothing
/// for any other text (colons, a three-digit field among the first five, eleven or thirteen bare
/// digits, an empty text).
std::optional<MacAddress> ReadMacAddress(std::string_view strMAC);

/// Reads a MAC in any of the common forms, in either case: "00:11:22:33:44:55",
/// "00-11-22-33-44-55", "0011.2233.4455" or "001122334455". Two digits a field, nothing before
/// or after. Nothing for any other text.
std::optional<MacAddress> ParseMacText(std::string_view text);

/// The list's own form: "00-11-22-33-44-55", upper case.
std::string FormatMacText(const MacAddress& address);
