#pragma once

#include "base/stringid.h"
#include "core/settings/profilestore.h"

#include <memory>
#include <QList>
#include <QString>

class CliOutput;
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
    /// The store, read at its first use: a command that changes the list reads it only once it
    /// holds the store's edit lock, so that no other program's save can slip in between.
    ProfileStore& store();

    QString storePath;
    CliOutput& out;
    std::unique_ptr<ProfileStore> loadedStore = {};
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
