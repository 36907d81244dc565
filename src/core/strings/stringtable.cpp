#include "core/strings/stringtable.h"

#include "base/stringdata.h"

QString LoadString(StringId id)
{
    return QString::fromStdString(StringText(id));
}

const QList<StringId>& AllStringIds()
{
    static const QList<StringId> ids(kStringIds.cbegin(), kStringIds.cend());
    return ids;
}
