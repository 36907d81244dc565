#pragma once

#include "core/list/computerentry.h"

#include <QString>

/// Writes the entries as a list file at path, replacing a file there as a whole; false when it
/// could not be written (a file already there then stays as it was).
bool SaveListFile(const QString& path, const ComputerList& entries);
