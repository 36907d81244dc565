#pragma once

#include <QStringList>

/// Runs orbeck-cli on its arguments (the program's name first) and gives its exit code.
int runCli(const QStringList& arguments);
