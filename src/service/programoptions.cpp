/*
 * Runs a parser with one option of its own over the app's arguments and returns that option's
 * value.
 */
#include "service/programoptions.h"

#include <cstdio>
#include <QCommandLineParser>
#include <QCoreApplication>

QString readConfigOption(QCoreApplication& app, StringId description)
{
    // --version prints this, so it is set before process runs.
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBECK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(loadString(description));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(
        QStringLiteral("config"), loadString(StringId::IDS_OPTION_CONFIG), QStringLiteral("FILE"));
    parser.addOption(config);
    // Does not return for --help, --version or an unknown option: process ends the program itself.
    parser.process(app);
    if (!parser.isSet(config)) {
        std::fprintf(stderr, "%s\n", qPrintable(loadString(StringId::IDS_OPTION_CONFIG_MISSING)));
        return {};
    }
    return parser.value(config);
}
