#pragma once

#include "core/list/computerentry.h"

#include <optional>
#include <QString>

/// The computers of the list file at path that have all three attributes (name, MAC, SN), in file
/// order and as they stand there, with the delivery options they hold; nothing when the file cannot
/// be read as a list file (missing, not a regular file, too large, not well-formed XML, declaring
/// entities, or in an encoding this Qt cannot decode).
std::optional<ComputerList> readListFile(const QString& path);

/// Writes the entries as a list file at path, replacing a file there as a whole; false when it
/// could not be written (a file already there then stays as it was).
bool saveListFile(const QString& path, const ComputerList& entries);
