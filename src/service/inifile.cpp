#include "service/inifile.h"

#include <QFile>

std::optional<IniFile> IniFile::read(const QString& strPath, QString& strError)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        strError = strPath + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    std::optional<IniFile> ini = parse(file.readAll(), strError);
    if (!ini)
        strError = strPath + QStringLiteral(": ") + strError;
    return ini;
}

std::optional<IniFile> IniFile::parse(const QByteArray& text, QString& strError)
{
    IniFile ini;
    QString strSection;
    int nLine = 0;
    for (const QByteArray& rawLine : text.split('\n')) {
        ++nLine;
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            strSection = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype nEquals = line.indexOf(u'=');
        if (nEquals <= 0 || strSection.isEmpty()) {
            strError =
                QStringLiteral("line %1 is not \"Key = Value\" inside a [Section]").arg(nLine);
            return std::nullopt;
        }
        ini.m_values.insert(strSection + u'/' + line.left(nEquals).trimmed(),
                            line.mid(nEquals + 1).trimmed());
    }
    return ini;
}

QString IniFile::value(const QString& strKey, const QString& strDefault) const
{
    return m_values.value(strKey, strDefault);
}

bool ReadBoundedInt(const IniFile& file, const QString& strKey, qint64 nMin, qint64 nMax,
                    qint64& nValue, QString& strError)
{
    if (!file.contains(strKey))
        return true;
    bool bOk = false;
    const qint64 nRead = file.value(strKey).toLongLong(&bOk);
    if (!bOk || nRead < nMin || nRead > nMax) {
        strError = QStringLiteral("%1 must be a whole number from %2 to %3")
                       .arg(strKey)
                       .arg(nMin)
                       .arg(nMax);
        return false;
    }
    nValue = nRead;
    return true;
}
