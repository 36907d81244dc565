#pragma once

#include "orbeck-cli/clicommand.h"

// Each command's arguments and options, and its work.

void DeclareList(QCommandLineParser& parser);
int RunList(CliContext& context, const QCommandLineParser& parser);
void DeclareDefault(QCommandLineParser& parser);
int RunDefault(CliContext& context, const QCommandLineParser& parser);

void DeclareWake(QCommandLineParser& parser);
int RunWake(CliContext& context, const QCommandLineParser& parser);

void DeclareAdd(QCommandLineParser& parser);
int RunAdd(CliContext& context, const QCommandLineParser& parser);
void DeclareEdit(QCommandLineParser& parser);
int RunEdit(CliContext& context, const QCommandLineParser& parser);
void DeclareRemove(QCommandLineParser& parser);
int RunRemove(CliContext& context, const QCommandLineParser& parser);

void DeclareImport(QCommandLineParser& parser);
int RunImport(CliContext& context, const QCommandLineParser& parser);
void DeclareExport(QCommandLineParser& parser);
int RunExport(CliContext& context, const QCommandLineParser& parser);

void DeclareScan(QCommandLineParser& parser);
int RunScan(CliContext& context, const QCommandLineParser& parser);
void DeclareStatus(QCommandLineParser& parser);
int RunStatus(CliContext& context, const QCommandLineParser& parser);

void DeclareConfig(QCommandLineParser& parser);
int RunConfig(CliContext& context, const QCommandLineParser& parser);
