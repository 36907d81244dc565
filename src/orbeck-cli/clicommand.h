#pragma once

#include "base/stringid.h"
#include "core/list/computerentry.h"
#include "core/settings/profilestore.h"

#include <limits>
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

/// What a command does to the store, which decides how the runner calls it.
enum class CommandKind
{
    /// Reads the store, if at all.
    Reads,
    /// Changes the list or the default: run under the store's edit lock on the list read under
    /// it; the runner saves what it changed.
    ChangesList,
    /// Changes a setting: run under the edit lock; the runner saves what it changed.
    ChangesSettings,
};

/// No upper bound on a command's positional arguments.
inline constexpr int kAnyCount = std::numeric_limits<int>::max();

struct CliContext
{
    /// The store, read at its first use: a command that changes the store reads it only once it
    /// holds the store's edit lock, so that no other program's save can slip in between.
    ProfileStore& store();

    QString storePath;
    CliOutput& out;
    std::unique_ptr<ProfileStore> loadedStore = {};

    /// For a command that changes the list: the stored list, read under the edit lock. When the
    /// command ends in ExitDone, the runner writes it back if listChanged is set, and saves the
    /// values written into store() if listChanged or valuesChanged is set, all in one step.
    ComputerList list = {};
    bool listChanged = false;
    bool valuesChanged = false;
};

/// One command: its name, what --help says of it, its arguments and options, and its work. The
/// runner checks the number of positional arguments and declares --json from here, for every
/// command alike, before the command runs.
struct CliCommand
{
    QString name;
    StringId summary;
    /// The positional arguments as --help shows them, e.g. "NAME MAC [SN]".
    QString syntax;
    int minArguments;
    /// kAnyCount when there is no limit.
    int maxArguments;
    bool takesJson;
    CommandKind kind;
    /// The command's options besides --help and --json; nullptr when it has none.
    void (*declare)(QCommandLineParser& parser);
    int (*run)(CliContext& context, const QCommandLineParser& parser);
};

/// Every command, in the order --help lists them.
const QList<CliCommand>& cliCommands();
