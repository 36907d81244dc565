#include "orbeck-cli/commands.h"

const QList<CliCommand>& CliCommands()
{
    static const QList<CliCommand> commands{
        {QStringLiteral("list"), StringId::CLI_CMD_LIST, {}, DeclareList, RunList},
        {QStringLiteral("wake"), StringId::CLI_CMD_WAKE, QStringLiteral("[TARGET...]"), DeclareWake,
         RunWake},
        {QStringLiteral("add"), StringId::CLI_CMD_ADD, QStringLiteral("NAME MAC [SN]"), DeclareAdd,
         RunAdd},
        {QStringLiteral("edit"), StringId::CLI_CMD_EDIT, QStringLiteral("NAME"), DeclareEdit,
         RunEdit},
        {QStringLiteral("remove"), StringId::CLI_CMD_REMOVE, QStringLiteral("NAME"), DeclareRemove,
         RunRemove},
        {QStringLiteral("import"), StringId::CLI_CMD_IMPORT, QStringLiteral("FILE"), DeclareImport,
         RunImport},
        {QStringLiteral("export"), StringId::CLI_CMD_EXPORT, QStringLiteral("FILE"), DeclareExport,
         RunExport},
        {QStringLiteral("default"), StringId::CLI_CMD_DEFAULT, QStringLiteral("[NAME]"),
         DeclareDefault, RunDefault},
        {QStringLiteral("scan"), StringId::CLI_CMD_SCAN, {}, DeclareScan, RunScan},
        {QStringLiteral("status"), StringId::CLI_CMD_STATUS, QStringLiteral("[NAME...]"),
         DeclareStatus, RunStatus},
        {QStringLiteral("config"), StringId::CLI_CMD_CONFIG, QStringLiteral("get|set KEY [VALUE]"),
         DeclareConfig, RunConfig},
    };
    return commands;
}
