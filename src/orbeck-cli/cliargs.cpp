/*
 * Helpers the commands share for reading arguments, checking an entry and wording errors about
 * names. They hand a message back as text and print nothing, which leaves the caller to choose
 * where it goes and which exit code follows.
 */
#include "orbeck-cli/cliargs.h"

#include "core/list/entryrules.h"
#include "core/strings/closematches.h"
#include "core/strings/stringtable.h"

#include <QCommandLineParser>

// The parser sees the command's name as the first positional argument: "add PC1 MAC" gives PC1 and
// MAC. With no positional arguments the result is empty.
QStringList commandArguments(const QCommandLineParser& parser)
{
    return parser.positionalArguments().mid(1);
}

void declareJson(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("json"), loadString(StringId::CLI_OPT_JSON)});
}

std::optional<int> numberIn(const QString& text, int first, int last)
{
    bool ok = false;
    // Base 10 is fixed, so "0x10" is refused; a number too big for an int also clears ok. Both
    // limits are allowed values.
    const int value = text.toInt(&ok, 10);
    if (!ok || value < first || value > last)
        return std::nullopt;
    return value;
}

bool checkEntryRules(const ComputerEntry& entry, bool nameListed, QString& error,
                     const ComputerEntry& stored)
{
    // Lengths come first, and the message names the field and its limit in bytes. error is written
    // only when a rule is broken.
    if (const std::optional<EntryField> field = firstTooLongField(entry, stored)) {
        const StringId label = *field == EntryField::Name  ? StringId::TXT_ENTRY_NAME
                               : *field == EntryField::MAC ? StringId::TXT_ENTRY_MAC
                                                           : StringId::TXT_ENTRY_SN;
        error = loadString(label) + u' ' +
                loadString(StringId::IDS_TEXT_TOO_LONG).arg(maxBytes(*field));
        return false;
    }
    const EntryFault fault = firstEntryFault(entry, nameListed);
    if (fault == EntryFault::None)
        return true;
    error = loadString(reportOf(fault).message);
    return false;
}

QString withCloseMatches(const QString& error, const QString& typed, const QStringList& candidates)
{
    const QStringList close = closeMatches(typed, candidates);
    if (close.isEmpty())
        return error;
    return error + u'\n' + loadString(StringId::CLI_DID_YOU_MEAN).arg(listText(close));
}

QString unknownNameError(const QString& name, const ComputerList& list)
{
    QStringList names;
    for (const ComputerEntry& entry : list)
        names.append(entry.name);
    return withCloseMatches(loadString(StringId::CLI_UNKNOWN_NAME).arg(name), name, names);
}

qsizetype indexOfName(const ComputerList& list, const QString& name)
{
    // Names are compared exactly, case included. If a name occurs twice, the later entry can't be
    // reached through this function.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].name == name)
            return i;
    }
    return -1;
}
