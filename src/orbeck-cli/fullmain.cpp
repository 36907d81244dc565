/*
 * Sets up Qt without a window and gives back runCli's result as the exit code.
 */
#include "orbeck-cli/cli.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbeck-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORBECK_VERSION));
    return runCli(QCoreApplication::arguments());
}
