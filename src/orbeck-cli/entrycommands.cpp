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

int runAdd(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = commandArguments(parser);
    // As the entry dialog keeps them: the MAC in the list's form, the SN in upper case.
    const ComputerEntry entry{arguments[0], formatMAC(arguments[1]),
                              upperCased(arguments.value(2))};
    ComputerList& list = context.list;
    if (QString broken; !checkEntryRules(entry, indexOfName(list, entry.name) >= 0, broken)) {
        context.out.error(broken);
        return ExitUsage;
    }
    list.append(entry);
    context.listChanged = true;
    context.out.line(loadString(StringId::CLI_ADDED).arg(entry.name));
    context.out.row(
        entryRow(list.constLast(), {{QStringLiteral("result"), QStringLiteral("added")}}));
    return ExitDone;
}

void declareEdit(QCommandLineParser& parser)
{
    parser.addOption({kNameOption, loadString(StringId::CLI_OPT_NEW_NAME), QStringLiteral("NEW")});
    parser.addOption({kMacOption, loadString(StringId::CLI_OPT_NEW_MAC), QStringLiteral("MAC")});
    parser.addOption({kSnOption, loadString(StringId::CLI_OPT_NEW_SN), QStringLiteral("SN")});
}

int runEdit(CliContext& context, const QCommandLineParser& parser)
{
    const QString name = commandArguments(parser).constFirst();
    if (!parser.isSet(kNameOption) && !parser.isSet(kMacOption) && !parser.isSet(kSnOption)) {
        context.out.error(loadString(StringId::CLI_NOTHING_TO_CHANGE));
        return ExitUsage;
    }
    ComputerList& list = context.list;
    const qsizetype index = indexOfName(list, name);
    if (index < 0) {
        context.out.error(unknownNameError(name, list));
        return ExitUsage;
    }
    ComputerEntry entry = list[index];
    if (parser.isSet(kNameOption))
        entry.name = parser.value(kNameOption);
    if (parser.isSet(kMacOption))
        entry.mac = formatMAC(parser.value(kMacOption));
    if (parser.isSet(kSnOption))
        entry.sn = upperCased(parser.value(kSnOption));
    // A new name must not be another computer's.
    const qsizetype sameName = indexOfName(list, entry.name);
    const bool nameListed = entry.name != name && sameName >= 0;
    if (QString broken; !checkEntryRules(entry, nameListed, broken, list[index])) {
        context.out.error(broken);
        return ExitUsage;
    }
    list[index] = entry;
    context.listChanged = true;
    // The default follows its computer to the new name, saved with the list.
    if (entry.name != name && computerDefault(context.store()) == name)
        stageDefault(context, entry.name);
    context.out.line(loadString(StringId::CLI_EDITED).arg(entry.name));
    context.out.row(entryRow(entry, {{QStringLiteral("result"), QStringLiteral("edited")}}));
    return ExitDone;
}

int runRemove(CliContext& context, const QCommandLineParser& parser)
{
    const QString name = commandArguments(parser).constFirst();
    ComputerList& list = context.list;
    const qsizetype index = indexOfName(list, name);
    if (index < 0) {
        context.out.error(unknownNameError(name, list));
        return ExitUsage;
    }
    context.out.line(loadString(StringId::CLI_REMOVED).arg(name));
    context.out.row(entryRow(list[index], {{QStringLiteral("result"), QStringLiteral("removed")}}));
    list.removeAt(index);
    context.listChanged = true;
    // A default that names no computer would be woken by a bare `wake` only to fail.
    if (indexOfName(list, name) < 0 && computerDefault(context.store()) == name)
        stageDefault(context, QString());
    return ExitDone;
}
