#pragma once

#include "orbeck-cli/clicommand.h"

/// Runs a command that changes the store: takes the store's edit lock, reads the store (and, for
/// a list command, the list) under it, runs the command, and saves what it changed in one step
/// when it ends in ExitDone. A store that is busy or cannot be written gives ExitFailed with its
/// message, and nothing the command reported as done is printed.
int runChangingStore(const CliCommand& command, CliContext& context,
                     const QCommandLineParser& parser);

/// Makes name the default computer in the store, to be saved by runChangingStore with the list.
void stageDefault(CliContext& context, const QString& name);
