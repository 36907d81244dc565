#pragma once

#include "base/stringid.h"

#include <QList>
#include <QString>

class CliOutput;
class ProfileStore;
class QCommandLineParser;

/// What orbeck-cli exits with.
enum ExitCode : int
{
    ExitDone = 0,   ///< every target was done
    ExitFailed = 1, ///< some target failed
    ExitUsage = 2,  ///< the command line or a rule was broken; nothing was changed or sent
};

struct CliContext
{
    ProfileStore& store;
    CliOutput& out;
};

/// One command: its name, what --help says of it, its arguments and options, and its work.
struct CliCommand
{
    QString name;
    StringId summary;
    /// The positional arguments as --help shows them, e.g. "NAME MAC [SN]".
    QString syntax;
    void (*declare)(QCommandLineParser& parser);
    int (*run)(CliContext& context, const QCommandLineParser& parser);
};

/// Every command, in the order --help lists them.
const QList<CliCommand>& CliCommands();
