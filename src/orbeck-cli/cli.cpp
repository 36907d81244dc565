/*
 * Turns the program's argument list into an exit code. runCli answers the global help and version
 * requests itself, finds the command named by the first argument in the command table and passes
 * the whole list to runCommand, which builds a parser for that command. Options, --help and the
 * argument count are settled before a CliContext exists, so a malformed command line ends without
 * opening the store. A command that only reads runs directly, while one that changes the store
 * runs through runChangingStore. Both paths end in CliOutput::finish, which prints the results
 * collected meanwhile.
 */
#include "orbeck-cli/cli.h"

#include "core/settings/profilestore.h"
#include "core/strings/qttranslations.h"
#include "core/strings/stringtable.h"
#include "orbeck-cli/cliargs.h"
#include "orbeck-cli/clicommand.h"
#include "orbeck-cli/clioutput.h"
#include "orbeck-cli/storechange.h"

#include <algorithm>
#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The store the window keeps, whichever program reads it.
const QString kProfileName = QStringLiteral("orbeck");

void print(const QString& text)
{
    std::fputs(qPrintable(terminalText(text)), stdout);
    std::fflush(stdout);
}

QString globalHelp()
{
    QString text = loadString(StringId::CLI_USAGE)
                       .arg(QStringLiteral("orbeck-cli [--help] [--version] <command> [...]")) +
                   QStringLiteral("\n\n") + loadString(StringId::CLI_DESCRIPTION) +
                   QStringLiteral("\n\n") + loadString(StringId::CLI_COMMANDS) + u'\n';
    // Name and syntax share a column 26 wide. "add NAME MAC [SN]" takes 17 and gets 9 spaces;
    // "config get|set KEY [VALUE]" fills all 26, so the separate space after the column is what
    // keeps it off its summary.
    for (const CliCommand& command : cliCommands()) {
        text += QStringLiteral("  ") + paddedTo(command.name + u' ' + command.syntax, 26) + u' ' +
                loadString(command.summary) + u'\n';
    }
    text += QStringLiteral("\n  ") + paddedTo(QStringLiteral("-h, --help"), 26) + u' ' +
            loadString(StringId::CLI_OPT_HELP) + QStringLiteral("\n  ") +
            paddedTo(QStringLiteral("-v, --version"), 26) + u' ' +
            loadString(StringId::CLI_OPT_VERSION) + QStringLiteral("\n\n") +
            loadString(StringId::CLI_COMMAND_HELP) + QStringLiteral("\n\n") +
            loadString(StringId::CLI_EXIT_CODES) + u'\n';
    return text;
}

const CliCommand* findCommand(const QString& name)
{
    const QList<CliCommand>& commands = cliCommands();
    const auto it =
        std::find_if(commands.cbegin(), commands.cend(),
                     [&name](const CliCommand& command) { return command.name == name; });
    // The pointer leads into the static command table, so it stays valid until the program ends.
    // The name must match exactly, case included.
    return it == commands.cend() ? nullptr : &*it;
}

// The parser has no options whose value may be left out: "--wait=SECONDS" becomes "--wait" with
// the hidden "--wait-seconds=SECONDS", and a plain "--wait" stays as it is.
QStringList withOptionalValues(const QStringList& arguments)
{
    QStringList rewritten;
    for (const QString& argument : arguments) {
        // "--wait=5" becomes "--wait" and "--wait-seconds=5": mid(7) skips the seven characters of
        // "--wait=". With nothing after the equals sign, the hidden option gets an empty value.
        if (argument.startsWith(QStringLiteral("--wait="))) {
            rewritten << QStringLiteral("--wait")
                      << QStringLiteral("--wait-seconds=") + argument.mid(7);
        } else {
            rewritten << argument;
        }
    }
    return rewritten;
}

int usageError(const QString& text)
{
    CliOutput out;
    out.error(text);
    return out.finish(ExitUsage);
}

// --json where the command takes it, then the command's own options.
void declareOptions(const CliCommand& command, QCommandLineParser& parser)
{
    if (command.takesJson)
        declareJson(parser);
    if (command.declare)
        command.declare(parser);
}

bool countFits(const CliCommand& command, const QCommandLineParser& parser)
{
    // kAnyCount is the largest int, so a command without a limit needs no case of its own here.
    const qsizetype count = commandArguments(parser).size();
    return count >= command.minArguments && count <= command.maxArguments;
}

int runCommand(const CliCommand& command, const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(loadString(command.summary));
    // In this mode "-port" is read as "--port", not as the letters p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, loadString(StringId::CLI_OPT_HELP)});
    parser.addPositionalArgument(command.name, loadString(command.summary),
                                 command.name + u' ' + command.syntax);
    declareOptions(command, parser);
    // parse() only reports a failure, where process() would print its own message and exit. A
    // parse error is handled before --help is looked at.
    if (!parser.parse(withOptionalValues(arguments))) {
        // Qt's own texts for unknown options and missing values, in Chinese like ours.
        installQtTranslations(*QCoreApplication::instance());
        // A message Qt composed during the first parse stays in the language of that moment, so a
        // second parser with the same options parses the same arguments again. Its result needs no
        // check, as it fails in the same way.
        QCommandLineParser translated;
        translated.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
        declareOptions(command, translated);
        translated.parse(withOptionalValues(arguments));
        return usageError(translated.errorText() + u'\n' +
                          loadString(StringId::CLI_WRONG_ARGUMENTS).arg(command.name));
    }
    // Tested before the argument count, so that "add --help" works without a NAME and a MAC.
    if (parser.isSet(QStringLiteral("help"))) {
        installQtTranslations(*QCoreApplication::instance());
        print(parser.helpText() + u'\n' + loadString(StringId::CLI_EXIT_CODES) + u'\n');
        return ExitDone;
    }
    if (!countFits(command, parser))
        return usageError(loadString(StringId::CLI_WRONG_ARGUMENTS).arg(command.name));

    // optionNames() holds just the options found on the command line, so this also works for a
    // command that doesn't declare --json, where isSet() would print a warning.
    CliOutput out(parser.optionNames().contains(QStringLiteral("json")));
    CliContext context{ProfileStore::userStorePath(kProfileName), out};
    if (command.kind == CommandKind::Reads)
        return out.finish(command.run(context, parser));
    return out.finish(runChangingStore(command, context, parser));
}

} // namespace

ProfileStore& CliContext::store()
{
    // Later calls return the same object, so a value written by the command is seen by whoever
    // reads the store through this context afterwards.
    if (!loadedStore)
        loadedStore = std::make_unique<ProfileStore>(storePath);
    return *loadedStore;
}

int runCli(const QStringList& arguments)
{
    // value(1) is empty when no argument follows the program's name, so a missing command and an
    // empty one get the same message.
    const QString first = arguments.value(1);
    if (first.isEmpty())
        return usageError(loadString(StringId::CLI_MISSING_COMMAND));
    // These words are taken before the table is searched, so a command named "help" could not be
    // reached.
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help")) {
        print(globalHelp());
        return ExitDone;
    }
    if (first == QStringLiteral("--version") || first == QStringLiteral("-v")) {
        print(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() +
              u'\n');
        return ExitDone;
    }
    const CliCommand* command = findCommand(first);
    if (!command) {
        QStringList names;
        for (const CliCommand& one : cliCommands())
            names.append(one.name);
        return usageError(
            withCloseMatches(loadString(StringId::CLI_UNKNOWN_COMMAND).arg(first), first, names) +
            u'\n' + loadString(StringId::CLI_MISSING_COMMAND));
    }
    // The command's own parser sees "orbeck-cli <command> ...": the command is its first
    // positional argument.
    return runCommand(*command, arguments);
}
