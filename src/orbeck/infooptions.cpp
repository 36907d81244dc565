#include "orbeck/infooptions.h"

#include "core/strings/stringtable.h"

#include <cstdio>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

namespace {

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

std::optional<int> answerInfoOptions(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QCommandLineParser parser;
    // Qt's own options (-platform, -reverse, -style ...) then read as whole words: none of them
    // can pass for -h or -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  loadString(StringId::CLI_OPT_HELP));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     loadString(StringId::CLI_OPT_VERSION));
    parser.addOption(help);
    parser.addOption(version);
    // Anything else on the command line is QApplication's to read, as it always was: a parse
    // error here is no error of the program's.
    parser.parse(arguments);

    if (parser.isSet(help)) {
        print(loadString(StringId::CLI_USAGE).arg(QStringLiteral("orbeck [--help] [--version]")) +
              QStringLiteral("\n\n") + loadString(StringId::APP_DESCRIPTION) +
              QStringLiteral("\n\n  -h, --help     ") + loadString(StringId::CLI_OPT_HELP) +
              QStringLiteral("\n  -v, --version  ") + loadString(StringId::CLI_OPT_VERSION) +
              u'\n');
        return 0;
    }
    if (parser.isSet(version)) {
        print(QStringLiteral("orbeck " ORBECK_VERSION "\n"));
        return 0;
    }
    return std::nullopt;
}
