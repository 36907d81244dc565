#pragma once

#include "orbeck-cli/clicommand.h"

// Each command's own options, and its work. The number of positional arguments and --json are
// checked and declared by the runner, from the command table.

void DeclareList(QCommandLineParser& parser);
int RunList(CliContext& context, const QCommandLineParser& parser);
int RunDefault(CliContext& context, const QCommandLineParser& parser);

void DeclareWake(QCommandLineParser& parser);
int RunWake(CliContext& context, const QCommandLineParser& parser);

int RunAdd(CliContext& context, const QCommandLineParser& parser);
void DeclareEdit(QCommandLineParser& parser);
int RunEdit(CliContext& context, const QCommandLineParser& parser);
int RunRemove(CliContext& context, const QCommandLineParser& parser);

int RunImport(CliContext& context, const QCommandLineParser& parser);
void DeclareExport(QCommandLineParser& parser);
int RunExport(CliContext& context, const QCommandLineParser& parser);

int RunScan(CliContext& context, const QCommandLineParser& parser);
int RunStatus(CliContext& context, const QCommandLineParser& parser);

int RunConfig(CliContext& context, const QCommandLineParser& parser);
