/*
 * Holds the table that ties each command's name to its help texts, argument limits and functions.
 * The global help lists it, and the runner finds a command there and calls it through its
 * pointers, so a new command needs a row here besides its functions.
 */
#include "orbeck-cli/commands.h"

// The kind must match what the function does: a Reads command is handed an empty context.list, and
// the runner saves nothing for it. The limits are only a first check. "config set KEY" has two
// arguments, passes the limit of 0 to 3 and is then refused by runConfig.
const QList<CliCommand>& cliCommands()
{
    using enum CommandKind;
    // name, summary, syntax, positional arguments (at least, at most), --json, kind, options, work
    static const QList<CliCommand> commands{
        {QStringLiteral("list"), StringId::CLI_CMD_LIST, QString(), 0, 0, true, Reads, declareList,
         runList},
        {QStringLiteral("wake"), StringId::CLI_CMD_WAKE, QStringLiteral("[TARGET...]"), 0,
         kAnyCount, true, Reads, declareWake, runWake},
        {QStringLiteral("add"), StringId::CLI_CMD_ADD, QStringLiteral("NAME MAC [SN]"), 2, 3, true,
         ChangesList, declareAdd, runAdd},
        {QStringLiteral("edit"), StringId::CLI_CMD_EDIT, QStringLiteral("NAME"), 1, 1, true,
         ChangesList, declareEdit, runEdit},
        {QStringLiteral("remove"), StringId::CLI_CMD_REMOVE, QStringLiteral("NAME"), 1, 1, true,
         ChangesList, nullptr, runRemove},
        {QStringLiteral("import"), StringId::CLI_CMD_IMPORT, QStringLiteral("FILE"), 1, 1, true,
         ChangesList, nullptr, runImport},
        {QStringLiteral("export"), StringId::CLI_CMD_EXPORT, QStringLiteral("FILE"), 1, 1, true,
         Reads, declareExport, runExport},
        {QStringLiteral("default"), StringId::CLI_CMD_DEFAULT, QStringLiteral("[NAME]"), 0, 1, true,
         ChangesList, nullptr, runDefault},
        {QStringLiteral("scan"), StringId::CLI_CMD_SCAN, QString(), 0, 0, true, Reads, nullptr,
         runScan},
        {QStringLiteral("status"), StringId::CLI_CMD_STATUS, QStringLiteral("[NAME...]"), 0,
         kAnyCount, true, Reads, nullptr, runStatus},
        {QStringLiteral("config"), StringId::CLI_CMD_CONFIG, QStringLiteral("get|set KEY [VALUE]"),
         0, 3, true, ChangesSettings, nullptr, runConfig},
    };
    return commands;
}
