#pragma once

#include <array>
#include <optional>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <string_view>

/// The six bytes of a hardware address, first field first, as they go on the wire.
using MacAddress = std::array<quint8, 6>;

/// Reads a MAC text in either of the list's forms: exactly twelve hex digits ("0123456789AF"), or
/// six fields such as "01-23-45-67-89-AF", where each field is one or two hex digits, fields are
/// joined by single hyphens and whatever follows the sixth field is ignored. Either case. Nothing
/// for any other text (colons, a three-digit field among the first five, eleven or thirteen bare
/// digits, an empty text).
std::optional<MacAddress> ReadMacAddress(std::string_view strMAC);

/// The same for a wide MAC text, read back through UTF-8; nothing for a null text.
std::optional<MacAddress> ReadMacAddress(const wchar_t* pwszMac);

/// Reads a MAC in any of the common forms, in either case: "00:11:22:33:44:55",
/// "00-11-22-33-44-55", "0011.2233.4455" or "001122334455". Two digits a field, nothing before
/// or after. Nothing for any other text.
std::optional<MacAddress> ParseMacAddress(QStringView text);

/// The list's own form: "00-11-22-33-44-55", upper case.
QString FormatMacAddress(const MacAddress& address);
