#include "service/configfile.h"

#include "service/logline.h"

#include <QFile>

std::optional<IniFile> ReadConfigFile(const QString& strPath, QString& strError)
{
    std::optional<IniFile> file = IniFile::read(strPath, strError);
    if (file && !file->value(QStringLiteral("Broker/Password")).isEmpty() &&
        QFile::permissions(strPath).testFlag(QFileDevice::ReadOther))
        LogLine(LogLevel::Warning,
                QStringLiteral("%1 holds a password and anyone may read it; chmod 600 it")
                    .arg(strPath));
    return file;
}
