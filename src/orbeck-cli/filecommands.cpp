/*
 * Moves computers between the list and a file. Import appends to context.list and leaves the
 * saving to the runner; export reads the stored list itself and writes the file at once. Both
 * check the path before they read or write the file, and report a row for each computer only after
 * that step has worked.
 */
#include "core/list/computerimport.h"
#include "core/list/entryrules.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "core/xmlfile/listfile.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString kForceOption = QStringLiteral("force");

// The one FILE argument (the runner checked there is one); empty after a usage message, as an
// empty text names no file.
QString fileArgument(CliContext& context, const QCommandLineParser& parser, const QString& command)
{
    // Returns the path exactly as typed. Callers need only test it for empty and return ExitUsage,
    // as the message is already out.
    const QString path = commandArguments(parser).constFirst();
    if (path.isEmpty())
        context.out.error(loadString(StringId::CLI_WRONG_ARGUMENTS).arg(command));
    return path;
}

} // namespace

int runImport(CliContext& context, const QCommandLineParser& parser)
{
    const QString path = fileArgument(context, parser, QStringLiteral("import"));
    if (path.isEmpty())
        return ExitUsage;
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    // Tested before isFile(), which is also false for a path that doesn't exist and would lead to
    // the wrong message.
    if (!info.exists()) {
        context.out.error(loadString(StringId::CLI_FILE_MISSING).arg(shown));
        return ExitUsage;
    }
    if (!info.isFile()) {
        context.out.error(loadString(StringId::CLI_NOT_A_FILE).arg(shown));
        return ExitUsage;
    }
    const std::optional<ComputerList> fileEntries = readListFile(path);
    // An unreadable file ends in ExitUsage rather than ExitFailed, since nothing in the list has
    // changed yet.
    if (!fileEntries) {
        context.out.error(loadString(StringId::CLI_IMPORT_FAILED).arg(shown));
        return ExitUsage;
    }
    ComputerList& list = context.list;
    QSet<QString> names;
    for (const ComputerEntry& entry : std::as_const(list))
        names.insert(entry.name);
    // Only the entries returned here are appended, counted and reported, so the total can be
    // smaller than the number of entries in the file.
    const ComputerList added = importableComputers(*fileEntries, names);
    list.append(added);
    context.listChanged = true;
    for (const ComputerEntry& entry : added) {
        context.out.row(
            entryRow(entry, {{QStringLiteral("result"), QStringLiteral("imported")},
                             {QStringLiteral("readable"), !unreadableFieldsOf(entry).any()}}));
    }
    context.out.line(loadString(StringId::CLI_IMPORTED).arg(added.size()));
    // These entries are imported all the same and are part of the total above; their rows carry
    // "readable": false.
    if (const qsizetype unreadable = countUnreadable(added); unreadable > 0)
        context.out.line(loadString(StringId::CLI_IMPORTED_UNREADABLE).arg(unreadable));
    return ExitDone;
}

void declareExport(QCommandLineParser& parser)
{
    parser.addOption({kForceOption, loadString(StringId::CLI_OPT_FORCE)});
}

int runExport(CliContext& context, const QCommandLineParser& parser)
{
    const QString path = fileArgument(context, parser, QStringLiteral("export"));
    if (path.isEmpty())
        return ExitUsage;
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    // Comes before the --force test, so --force can replace a file but never a directory.
    if (info.exists() && !info.isFile()) {
        context.out.error(loadString(StringId::CLI_NOT_A_FILE).arg(shown));
        return ExitUsage;
    }
    if (info.exists() && !parser.isSet(kForceOption)) {
        context.out.error(loadString(StringId::CLI_FILE_EXISTS).arg(shown));
        return ExitUsage;
    }
    // As a Reads command, export gets no list from the runner: context.list is empty here.
    const ComputerList list = readComputerList(context.store());
    if (!saveListFile(path, list)) {
        context.out.error(loadString(StringId::IDS_EXPORT_FAILED).arg(shown));
        // The command line was in order, so this is ExitFailed. No row has been added yet, and
        // --json prints an empty array.
        return ExitFailed;
    }
    for (const ComputerEntry& entry : list)
        context.out.row(entryRow(entry, {{QStringLiteral("result"), QStringLiteral("exported")}}));
    // The path goes in last because each arg() fills the lowest marker left in the text. Put in
    // first, a path containing "%1" would have that part replaced by the count.
    context.out.line(loadString(StringId::CLI_EXPORTED).arg(list.size()).arg(shown));
    return ExitDone;
}
