#pragma once

#include <array>
#include <optional>
#include <QtGlobal>
#include <string_view>

/// The six bytes of a hardware address, first field first, as they go on the wire.
using MacAddress = std::array<quint8, 6>;

/// Reads the six fields of a MAC text such as "01-23-45-67-89-AF": each field is one or two hex
/// digits of either case, fields are joined by single hyphens, and whatever follows the sixth
/// field is ignored. Nothing when the text does not give six fields (twelve bare digits, colons,
/// a three-digit field among the first five, an empty text).
std::optional<MacAddress> ReadMacAddress(std::string_view strMAC);

/// The same for a wide MAC text, read back through UTF-8; nothing for a null text.
std::optional<MacAddress> ReadMacAddress(const wchar_t* pwszMac);
