#include "core/strings/stringtable.h"

#include <QFile>
#include <QHash>

namespace {

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'\\')
            out += u'\\';
        else
            out += c, out += next;
    }
    return out;
}

QHash<int, QString> loadTable()
{
    QHash<int, QString> table;
    QFile file(QStringLiteral(":/strings.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString content = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(content).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fields = line.split(u'\t');
        if (fields.size() != 3)
            continue;
        bool ok = false;
        const int number = fields[1].toInt(&ok);
        if (ok)
            table.insert(number, unescape(fields[2]));
    }
    return table;
}

} // namespace

QString LoadString(StringId id)
{
    static const QHash<int, QString> table = loadTable();
    return table.value(static_cast<int>(id));
}

const QList<StringId>& AllStringIds()
{
    static const QList<StringId> ids(kStringIds.cbegin(), kStringIds.cend());
    return ids;
}
