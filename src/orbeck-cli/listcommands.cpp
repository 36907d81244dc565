/*
 * Prints the stored computers, and shows or changes which of them is the default. Both commands
 * hand context.out a text line for people and a keyed row for each result. Setting a default only
 * stages the value: runChangingStore saves it after the command has ended in ExitDone, and drops
 * the results if that save fails.
 */
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"
#include "orbeck-cli/storechange.h"

#include <algorithm>
#include <QCommandLineParser>

void declareList(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("names"), loadString(StringId::CLI_OPT_NAMES)});
}

int runList(CliContext& context, const QCommandLineParser& parser)
{
    const ComputerList list = readComputerList(context.store());
    // On standard error, so that scripts reading the list still get nothing but the list.
    if (list.isEmpty())
        context.out.error(loadString(StringId::CLI_EMPTY_LIST_HINT));
    const QString defaultName = computerDefault(context.store());
    // The window chooses the later of two equal names; so does the mark.
    qsizetype defaultRow = -1;
    // There is no break at a match: with the names pc, nas, pc and the default pc, row 0 is
    // replaced by row 2. Without a match, -1 marks no row.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].name == defaultName)
            defaultRow = i;
    }
    int nameWidth = 0;
    for (const ComputerEntry& entry : list)
        nameWidth = std::max(nameWidth, displayWidth(entry.name));

    const bool namesOnly = parser.isSet(QStringLiteral("names"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const ComputerEntry& entry = list[i];
        // The row carries the whole entry even with --names, which shortens just the text line.
        context.out.row(entryRow(entry, {{QStringLiteral("default"), i == defaultRow}}));
        if (namesOnly) {
            context.out.line(entry.name);
            continue;
        }
        QString line = (i == defaultRow ? QStringLiteral("* ") : QStringLiteral("  ")) +
                       paddedTo(entry.name, nameWidth + 2) + entry.mac;
        if (!entry.sn.isEmpty())
            line += QStringLiteral("  ") + entry.sn;
        context.out.line(line);
    }
    return ExitDone;
}

int runDefault(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = commandArguments(parser);
    if (arguments.isEmpty()) {
        const QString name = computerDefault(context.store());
        if (name.isEmpty()) {
            // Having no default is an answer, not a failure, so the exit code stays ExitDone.
            context.out.error(loadString(StringId::CLI_NO_DEFAULT));
            return ExitDone;
        }
        context.out.line(name);
        context.out.row({{QStringLiteral("name"), name}});
        return ExitDone;
    }
    const QString& name = arguments.constFirst();
    // context.list must have been filled by the caller. An unknown name leaves before anything is
    // staged.
    if (indexOfName(context.list, name) < 0) {
        context.out.error(unknownNameError(name, context.list));
        return ExitUsage;
    }
    stageDefault(context, name);
    context.out.line(loadString(StringId::CLI_DEFAULT_SET).arg(name));
    context.out.row(
        {{QStringLiteral("name"), name}, {QStringLiteral("result"), QStringLiteral("set")}});
    return ExitDone;
}
