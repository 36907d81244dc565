#pragma once

#include "base/macbytes.h"

#include <QString>
#include <QStringView>

/// ReadMacAddress for a wide MAC text, read back through UTF-8; nothing for a null text.
std::optional<MacAddress> ReadMacAddress(const wchar_t* pwszMac);

/// ParseMacText for a text of any characters: non-ASCII ones are no part of a MAC.
std::optional<MacAddress> ParseMacAddress(QStringView text);

/// The list's own form: "00-11-22-33-44-55", upper case.
QString FormatMacAddress(const MacAddress& address);
