#pragma once

#include "orbeck-cli/clicommand.h"

// Each command's own options, and its work. The number of positional arguments and --json are
// checked and declared by the runner, from the command table.

void declareList(QCommandLineParser& parser);
int runList(CliContext& context, const QCommandLineParser& parser);
int runDefault(CliContext& context, const QCommandLineParser& parser);

void declareWake(QCommandLineParser& parser);
int runWake(CliContext& context, const QCommandLineParser& parser);

void declareAdd(QCommandLineParser& parser);
int runAdd(CliContext& context, const QCommandLineParser& parser);
void declareEdit(QCommandLineParser& parser);
int runEdit(CliContext& context, const QCommandLineParser& parser);
int runRemove(CliContext& context, const QCommandLineParser& parser);

int runImport(CliContext& context, const QCommandLineParser& parser);
void declareExport(QCommandLineParser& parser);
int runExport(CliContext& context, const QCommandLineParser& parser);

int runScan(CliContext& context, const QCommandLineParser& parser);
int runStatus(CliContext& context, const QCommandLineParser& parser);

int runConfig(CliContext& context, const QCommandLineParser& parser);
