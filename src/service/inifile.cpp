/*
 * Turns text into a flat hash keyed "Section/Key" and reads checked numbers out of it. read loads
 * the file and hands its bytes to parse, which stops at the first bad line; callers then ask by
 * key. Keys are matched exactly, case included.
 */
#include "service/inifile.h"

#include <QFile>

std::optional<IniFile> IniFile::read(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    std::optional<IniFile> ini = parse(file.readAll(), error);
    if (!ini)
        error = path + QStringLiteral(": ") + error;
    return ini;
}

std::optional<IniFile> IniFile::parse(const QByteArray& text, QString& error)
{
    IniFile ini;
    QString section;
    int lineNumber = 0;
    for (const QByteArray& rawLine : text.split('\n')) {
        ++lineNumber;
        // Trimming also takes the '\r' of a CRLF file.
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // "[]" leaves section empty, so that a key after it is an error.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // The first '=' splits: "Password = a=b" gives "a=b".
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || section.isEmpty()) {
            error =
                QStringLiteral("line %1 is not \"Key = Value\" inside a [Section]").arg(lineNumber);
            return std::nullopt;
        }
        // A key given twice keeps its last value.
        ini.m_values.insert(section + u'/' + line.left(equals).trimmed(),
                            line.mid(equals + 1).trimmed());
    }
    return ini;
}

QString IniFile::value(const QString& key, const QString& defaultName) const
{
    return m_values.value(key, defaultName);
}

bool readBoundedInt(const IniFile& file, const QString& key, qint64 minimum, qint64 maximum,
                    qint64& value, QString& error)
{
    if (!file.contains(key))
        return true;
    bool ok = false;
    // An empty value, text such as "12ms" or a number too big for 64 bits clears ok.
    const qint64 read = file.value(key).toLongLong(&ok);
    if (!ok || read < minimum || read > maximum) {
        error = QStringLiteral("%1 must be a whole number from %2 to %3")
                    .arg(key)
                    .arg(minimum)
                    .arg(maximum);
        return false;
    }
    value = read;
    return true;
}
