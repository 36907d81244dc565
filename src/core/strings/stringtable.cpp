#include "core/strings/stringtable.h"

#include "base/stringdata.h"

QString loadString(StringId id)
{
    return QString::fromStdString(stringText(id));
}

const QList<StringId>& allStringIds()
{
    static const QList<StringId> ids(kStringIds.cbegin(), kStringIds.cend());
    return ids;
}
