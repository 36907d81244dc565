#pragma once

#include "base/macbytes.h"

#include <QString>
#include <QStringView>

/// ParseMacText for a text of any characters: non-ASCII ones are no part of a MAC.
std::optional<MacAddress> ParseMacAddress(QStringView text);

/// The list's own form: "00-11-22-33-44-55", upper case.
QString FormatMacAddress(const MacAddress& address);
