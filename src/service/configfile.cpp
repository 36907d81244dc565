/*
 * Hands on what IniFile::read returns, after a look at the mode of a file whose Broker/Password is
 * not empty.
 */
#include "service/configfile.h"

#include "service/logline.h"

#include <QFile>

std::optional<IniFile> readConfigFileCheckingAccess(const QString& path, QString& error)
{
    std::optional<IniFile> file = IniFile::read(path, error);
    // Only warns: the file is still returned.
    if (file && !file->value(QStringLiteral("Broker/Password")).isEmpty() &&
        QFile::permissions(path).testFlag(QFileDevice::ReadOther))
        logLine(
            LogLevel::Warning,
            QStringLiteral("%1 holds a password and anyone may read it; chmod 600 it").arg(path));
    return file;
}
