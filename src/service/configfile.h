#pragma once

#include "service/inifile.h"

#include <optional>
#include <QString>

/// Reads a configuration file that may hold a broker password. Logs a warning when others than
/// its owner and group may read it.
std::optional<IniFile> readConfigFileCheckingAccess(const QString& path, QString& error);
