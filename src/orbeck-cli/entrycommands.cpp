/*
 * Adds, edits and removes single computers in the list the runner has read into the context. Each
 * command checks everything first, then changes context.list and sets listChanged, and leaves the
 * saving to the runner. A refused command returns ExitUsage with the list as it was. Editing and
 * removing also look at the stored default, so that it keeps up with a computer that is renamed or
 * gone.
 */
#include "core/list/entryrules.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/commands.h"
#include "orbeck-cli/storechange.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QTextStream>

namespace {

const QString kNameOption = QStringLiteral("name");
const QString kMacOption = QStringLiteral("mac");
const QString kSnOption = QStringLiteral("sn");
const QString kToOption = QStringLiteral("to");
const QString kPortOption = QStringLiteral("port");
const QString kPasswordOption = QStringLiteral("password");

void declareDeliveryOptions(QCommandLineParser& parser)
{
    parser.addOption(
        {kToOption, loadString(StringId::CLI_OPT_STORED_TO), QStringLiteral("ADDRESS")});
    parser.addOption(
        {kPortOption, loadString(StringId::CLI_OPT_STORED_PORT), QStringLiteral("PORT")});
    parser.addOption({kPasswordOption, loadString(StringId::CLI_OPT_STORED_PASSWORD),
                      QStringLiteral("PASSWORD")});
}

// Lets runEdit accept a command line that changes only these options.
bool anyDeliveryOption(const QCommandLineParser& parser)
{
    return parser.isSet(kToOption) || parser.isSet(kPortOption) || parser.isSet(kPasswordOption);
}

// "--password -" reads the password from the first line of standard input, so that it shows
// neither on a command line nor in the shell's history.
QString passwordOf(const QCommandLineParser& parser)
{
    const QString value = parser.value(kPasswordOption);
    if (value != QStringLiteral("-"))
        return value;
    // The stream may read ahead past the first line, so standard input should be read through here
    // just once in a run. An empty first line, or input that has already ended, counts as an empty
    // password.
    QTextStream in(stdin);
    return in.readLine();
}

// The options given on the command line laid over options; false, with error set, when one of
// them can't be used. An empty value clears its option.
bool takeDeliveryOptions(const QCommandLineParser& parser, DeliveryOptions& options, QString& error)
{
    // An option that isn't given keeps the value already in options: the stored one for edit, the
    // initial one for add. The port is turned back into text so that kept and typed values pass
    // through the same check.
    const QString to = parser.isSet(kToOption) ? parser.value(kToOption) : options.destination;
    const QString port =
        parser.isSet(kPortOption) ? parser.value(kPortOption) : deliveryPortText(options.port);
    const QString password = parser.isSet(kPasswordOption) ? passwordOf(parser) : options.password;
    DeliveryFault fault = DeliveryFault::None;
    const std::optional<DeliveryOptions> read = readDeliveryOptions(to, port, password, fault);
    if (!read) {
        error = loadString(messageOf(fault));
        return false;
    }
    // Assigned only once all three values are accepted, so a failure leaves options untouched.
    options = *read;
    return true;
}

} // namespace

void declareAdd(QCommandLineParser& parser)
{
    declareDeliveryOptions(parser);
}

int runAdd(CliContext& context, const QCommandLineParser& parser)
{
    const QStringList arguments = commandArguments(parser);
    // As the entry dialog keeps them: the MAC in the list's form, the SN in upper case.
    ComputerEntry entry{arguments[0], formatMAC(arguments[1]), upperCased(arguments.value(2))};
    ComputerList& list = context.list;
    // The entry's rules are checked first. When one is broken, takeDeliveryOptions isn't called,
    // and "--password -" doesn't wait for input.
    if (QString broken; !checkEntryRules(entry, indexOfName(list, entry.name) >= 0, broken) ||
                        !takeDeliveryOptions(parser, entry.options, broken)) {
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
    declareDeliveryOptions(parser);
}

int runEdit(CliContext& context, const QCommandLineParser& parser)
{
    const QString name = commandArguments(parser).constFirst();
    // Checked before the name is looked up, so an edit without options gets this message even for
    // an unknown computer.
    if (!parser.isSet(kNameOption) && !parser.isSet(kMacOption) && !parser.isSet(kSnOption) &&
        !anyDeliveryOption(parser)) {
        context.out.error(loadString(StringId::CLI_NOTHING_TO_CHANGE));
        return ExitUsage;
    }
    ComputerList& list = context.list;
    const qsizetype index = indexOfName(list, name);
    if (index < 0) {
        context.out.error(unknownNameError(name, list));
        return ExitUsage;
    }
    // Work goes on in a copy. The stored entry must stay as it was for the length check below, and
    // for the case that the edit is refused.
    ComputerEntry entry = list[index];
    if (parser.isSet(kNameOption))
        entry.name = parser.value(kNameOption);
    if (parser.isSet(kMacOption))
        entry.mac = formatMAC(parser.value(kMacOption));
    if (parser.isSet(kSnOption))
        entry.sn = upperCased(parser.value(kSnOption));
    // A new name must not be another computer's.
    const qsizetype sameName = indexOfName(list, entry.name);
    // The search also finds the edited entry itself, hence the comparison with the old name. With
    // A and B listed, renaming A to B finds B and counts as a duplicate, while changing only A's
    // MAC finds A and doesn't.
    const bool nameListed = entry.name != name && sameName >= 0;
    if (QString broken; !checkEntryRules(entry, nameListed, broken, list[index]) ||
                        !takeDeliveryOptions(parser, entry.options, broken)) {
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
    // The row is built before removeAt, after which index would mean the next entry or none.
    context.out.row(entryRow(list[index], {{QStringLiteral("result"), QStringLiteral("removed")}}));
    list.removeAt(index);
    context.listChanged = true;
    // A default that names no computer would be woken by a bare `wake` only to fail.
    if (indexOfName(list, name) < 0 && computerDefault(context.store()) == name)
        stageDefault(context, QString());
    return ExitDone;
}
