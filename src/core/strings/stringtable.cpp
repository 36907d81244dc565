/*
 * Gives the texts of the base string table as QString, and builds label prefixes and lists from
 * its templates.
 */
#include "core/strings/stringtable.h"

#include "base/stringdata.h"

QString loadString(StringId id)
{
    return QString::fromStdString(stringText(id));
}

QString loadString(StringId id, UiLanguage language)
{
    return QString::fromStdString(stringText(id, language));
}

QString labelPrefix(const QString& label)
{
    return loadString(StringId::IDS_LABELLED).arg(label, QString());
}

QString listText(const QStringList& items)
{
    QString text = items.value(0);
    // Folds from the left: "A" and "B" give "A, B", which is then joined with "C".
    for (qsizetype i = 1; i < items.size(); ++i)
        text = loadString(StringId::IDS_LIST_JOINED).arg(text, items[i]);
    return text;
}

const QList<StringId>& allStringIds()
{
    static const QList<StringId> ids(kStringIds.cbegin(), kStringIds.cend());
    return ids;
}
