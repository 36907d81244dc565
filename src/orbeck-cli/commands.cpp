#include "orbeck-cli/commands.h"

const QList<CliCommand>& CliCommands()
{
    using enum CommandKind;
    // name, summary, syntax, positional arguments (at least, at most), --json, kind, options, work
    static const QList<CliCommand> commands{
        {QStringLiteral("list"), StringId::CLI_CMD_LIST, QString(), 0, 0, true, Reads, DeclareList,
         RunList},
        {QStringLiteral("wake"), StringId::CLI_CMD_WAKE, QStringLiteral("[TARGET...]"), 0,
         kAnyCount, true, Reads, DeclareWake, RunWake},
        {QStringLiteral("add"), StringId::CLI_CMD_ADD, QStringLiteral("NAME MAC [SN]"), 2, 3, true,
         ChangesList, nullptr, RunAdd},
        {QStringLiteral("edit"), StringId::CLI_CMD_EDIT, QStringLiteral("NAME"), 1, 1, true,
         ChangesList, DeclareEdit, RunEdit},
        {QStringLiteral("remove"), StringId::CLI_CMD_REMOVE, QStringLiteral("NAME"), 1, 1, true,
         ChangesList, nullptr, RunRemove},
        {QStringLiteral("import"), StringId::CLI_CMD_IMPORT, QStringLiteral("FILE"), 1, 1, true,
         ChangesList, nullptr, RunImport},
        {QStringLiteral("export"), StringId::CLI_CMD_EXPORT, QStringLiteral("FILE"), 1, 1, true,
         Reads, DeclareExport, RunExport},
        {QStringLiteral("default"), StringId::CLI_CMD_DEFAULT, QStringLiteral("[NAME]"), 0, 1, true,
         ChangesList, nullptr, RunDefault},
        {QStringLiteral("scan"), StringId::CLI_CMD_SCAN, QString(), 0, 0, true, Reads, nullptr,
         RunScan},
        {QStringLiteral("status"), StringId::CLI_CMD_STATUS, QStringLiteral("[NAME...]"), 0,
         kAnyCount, true, Reads, nullptr, RunStatus},
        {QStringLiteral("config"), StringId::CLI_CMD_CONFIG, QStringLiteral("get|set KEY [VALUE]"),
         0, 3, true, ChangesSettings, nullptr, RunConfig},
    };
    return commands;
}
