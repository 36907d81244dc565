#include "core/list/entryrules.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <QCommandLineParser>

namespace {

const QString kNameOption = QStringLiteral("name");
const QString kMacOption = QStringLiteral("mac");
const QString kSnOption = QStringLiteral("sn");

bool wrongCount(CliContext& context, const QStringList& arguments, qsizetype nMin, qsizetype nMax,
                const QString& command)
{
    if (arguments.size() >= nMin && arguments.size() <= nMax)
        return false;
    context.out.Error(LoadString(StringId::CLI_WRONG_ARGUMENTS).arg(command));
    return true;
}

} // namespace

void DeclareAdd(QCommandLineParser& parser)
{
    DeclareJson(parser);
}

int RunAdd(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = Arguments(parser);
    if (wrongCount(context, arguments, 2, 3, QStringLiteral("add")))
        return ExitUsage;
    // As the entry dialog keeps them: the MAC in the list's form, the SN in upper case.
    const ComputerEntry entry{arguments[0], FormatMAC(arguments[1]),
                              UpperCased(arguments.value(2))};
    return EditStoredList(context, [&](ComputerList& list) {
        if (const std::optional<QString> broken =
                EntryRuleBroken(entry, IndexOfName(list, entry.name) >= 0)) {
            context.out.Error(*broken);
            return ExitUsage;
        }
        list.append(entry);
        context.out.Line(LoadString(StringId::CLI_ADDED).arg(entry.name));
        context.out.Row(EntryRow(list.constLast(), QStringLiteral("added")));
        return ExitDone;
    });
}

void DeclareEdit(QCommandLineParser& parser)
{
    DeclareJson(parser);
    parser.addOption({kNameOption, LoadString(StringId::CLI_OPT_NEW_NAME), QStringLiteral("NEW")});
    parser.addOption({kMacOption, LoadString(StringId::CLI_OPT_NEW_MAC), QStringLiteral("MAC")});
    parser.addOption({kSnOption, LoadString(StringId::CLI_OPT_NEW_SN), QStringLiteral("SN")});
}

int RunEdit(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = Arguments(parser);
    if (wrongCount(context, arguments, 1, 1, QStringLiteral("edit")))
        return ExitUsage;
    const QString& name = arguments.constFirst();
    if (!parser.isSet(kNameOption) && !parser.isSet(kMacOption) && !parser.isSet(kSnOption)) {
        context.out.Error(LoadString(StringId::CLI_NOTHING_TO_CHANGE));
        return ExitUsage;
    }
    bool bRenamedDefault = false;
    const int nCode = EditStoredList(context, [&](ComputerList& list) {
        const qsizetype nIndex = IndexOfName(list, name);
        if (nIndex < 0) {
            context.out.Error(UnknownNameError(name, list));
            return ExitUsage;
        }
        ComputerEntry entry = list[nIndex];
        if (parser.isSet(kNameOption))
            entry.name = parser.value(kNameOption);
        if (parser.isSet(kMacOption))
            entry.mac = FormatMAC(parser.value(kMacOption));
        if (parser.isSet(kSnOption))
            entry.sn = UpperCased(parser.value(kSnOption));
        // A new name must not be another computer's.
        const qsizetype nSameName = IndexOfName(list, entry.name);
        const bool bNameListed = entry.name != name && nSameName >= 0;
        if (const std::optional<QString> broken =
                EntryRuleBroken(entry, bNameListed, list[nIndex])) {
            context.out.Error(*broken);
            return ExitUsage;
        }
        list[nIndex] = entry;
        bRenamedDefault = entry.name != name && ComputerDefault(context.store()) == name;
        context.out.Line(LoadString(StringId::CLI_EDITED).arg(entry.name));
        context.out.Row(EntryRow(entry, QStringLiteral("edited")));
        return ExitDone;
    });
    // The default follows its computer to the new name.
    if (nCode == ExitDone && bRenamedDefault &&
        !SetComputerDefault(context.store(), parser.value(kNameOption)))
        return ExitFailed;
    return nCode;
}

void DeclareRemove(QCommandLineParser& parser)
{
    DeclareJson(parser);
}

int RunRemove(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = Arguments(parser);
    if (wrongCount(context, arguments, 1, 1, QStringLiteral("remove")))
        return ExitUsage;
    const QString& name = arguments.constFirst();
    bool bRemovedDefault = false;
    const int nCode = EditStoredList(context, [&](ComputerList& list) {
        const qsizetype nIndex = IndexOfName(list, name);
        if (nIndex < 0) {
            context.out.Error(UnknownNameError(name, list));
            return ExitUsage;
        }
        context.out.Line(LoadString(StringId::CLI_REMOVED).arg(name));
        context.out.Row(EntryRow(list[nIndex], QStringLiteral("removed")));
        list.removeAt(nIndex);
        bRemovedDefault = IndexOfName(list, name) < 0 && ComputerDefault(context.store()) == name;
        return ExitDone;
    });
    // A default that names no computer would be woken by a bare `wake` only to fail.
    if (nCode == ExitDone && bRemovedDefault && !SetComputerDefault(context.store(), QString()))
        return ExitFailed;
    return nCode;
}
