#include "core/list/entryrules.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"
#include "orbeck-cli/storechange.h"

#include <QCommandLineParser>

namespace {

const QString kNameOption = QStringLiteral("name");
const QString kMacOption = QStringLiteral("mac");
const QString kSnOption = QStringLiteral("sn");

} // namespace

int RunAdd(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = Arguments(parser);
    // As the entry dialog keeps them: the MAC in the list's form, the SN in upper case.
    const ComputerEntry entry{arguments[0], FormatMAC(arguments[1]),
                              UpperCased(arguments.value(2))};
    ComputerList& list = context.list;
    if (const std::optional<QString> broken =
            EntryRuleBroken(entry, IndexOfName(list, entry.name) >= 0)) {
        context.out.Error(*broken);
        return ExitUsage;
    }
    list.append(entry);
    context.listChanged = true;
    context.out.Line(LoadString(StringId::CLI_ADDED).arg(entry.name));
    context.out.Row(
        EntryRow(list.constLast(), {{QStringLiteral("result"), QStringLiteral("added")}}));
    return ExitDone;
}

void DeclareEdit(QCommandLineParser& parser)
{
    parser.addOption({kNameOption, LoadString(StringId::CLI_OPT_NEW_NAME), QStringLiteral("NEW")});
    parser.addOption({kMacOption, LoadString(StringId::CLI_OPT_NEW_MAC), QStringLiteral("MAC")});
    parser.addOption({kSnOption, LoadString(StringId::CLI_OPT_NEW_SN), QStringLiteral("SN")});
}

int RunEdit(CliContext& context, const QCommandLineParser& parser)
{
    const QString name = Arguments(parser).constFirst();
    if (!parser.isSet(kNameOption) && !parser.isSet(kMacOption) && !parser.isSet(kSnOption)) {
        context.out.Error(LoadString(StringId::CLI_NOTHING_TO_CHANGE));
        return ExitUsage;
    }
    ComputerList& list = context.list;
    const qsizetype index = IndexOfName(list, name);
    if (index < 0) {
        context.out.Error(UnknownNameError(name, list));
        return ExitUsage;
    }
    ComputerEntry entry = list[index];
    if (parser.isSet(kNameOption))
        entry.name = parser.value(kNameOption);
    if (parser.isSet(kMacOption))
        entry.mac = FormatMAC(parser.value(kMacOption));
    if (parser.isSet(kSnOption))
        entry.sn = UpperCased(parser.value(kSnOption));
    // A new name must not be another computer's.
    const qsizetype sameName = IndexOfName(list, entry.name);
    const bool nameListed = entry.name != name && sameName >= 0;
    if (const std::optional<QString> broken = EntryRuleBroken(entry, nameListed, list[index])) {
        context.out.Error(*broken);
        return ExitUsage;
    }
    list[index] = entry;
    context.listChanged = true;
    // The default follows its computer to the new name, saved with the list.
    if (entry.name != name && ComputerDefault(context.store()) == name)
        stageDefault(context, entry.name);
    context.out.Line(LoadString(StringId::CLI_EDITED).arg(entry.name));
    context.out.Row(EntryRow(entry, {{QStringLiteral("result"), QStringLiteral("edited")}}));
    return ExitDone;
}

int RunRemove(CliContext& context, const QCommandLineParser& parser)
{
    const QString name = Arguments(parser).constFirst();
    ComputerList& list = context.list;
    const qsizetype index = IndexOfName(list, name);
    if (index < 0) {
        context.out.Error(UnknownNameError(name, list));
        return ExitUsage;
    }
    context.out.Line(LoadString(StringId::CLI_REMOVED).arg(name));
    context.out.Row(EntryRow(list[index], {{QStringLiteral("result"), QStringLiteral("removed")}}));
    list.removeAt(index);
    context.listChanged = true;
    // A default that names no computer would be woken by a bare `wake` only to fail.
    if (IndexOfName(list, name) < 0 && ComputerDefault(context.store()) == name)
        stageDefault(context, QString());
    return ExitDone;
}
