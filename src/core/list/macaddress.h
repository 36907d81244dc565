#pragma once

#include "base/macbytes.h"

#include <QString>
#include <QStringView>

/// parseMacText for a text of any characters: a character outside ASCII is no part of a MAC, in
/// either spelling, as none of its UTF-8 bytes would be.
std::optional<MacAddress> parseMacAddress(QStringView text,
                                          MacSpelling spelling = MacSpelling::Common);

/// formatMacText as a QString: "00-11-22-33-44-55", upper case.
QString formatMacAddress(const MacAddress& address);
