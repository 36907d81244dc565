#pragma once

#include "core/strings/stringtable.h"

#include <QString>

class QCoreApplication;

/// The command line the relay and the box share: --config FILE, --help and --version. Prints
/// help or version and ends the process for those; returns the configuration file's path, or an
/// empty text after telling that it is missing.
QString readConfigOption(QCoreApplication& app, StringId description);
