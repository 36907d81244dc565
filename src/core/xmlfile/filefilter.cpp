/*
 * Turns a '|'-separated filter text into name filters, taking its fields in pairs.
 */
#include "core/xmlfile/filefilter.h"

QStringList nameFiltersFromFilterText(QStringView filterText)
{
    QStringList filters;
    const QList<QStringView> fields = filterText.split(u'|');
    // A last field without a partner is ignored. "A|*.a;*.b||" gives "A (*.a *.b)", then stops at
    // the empty field 2.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QStringView display = fields[i];
        if (display.isEmpty())
            break;
        const QString patterns =
            fields[i + 1].toString().split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
        const QString shown = u'(' + patterns + u')';
        if (patterns.isEmpty() || display.trimmed().endsWith(shown))
            filters.append(display.toString());
        else
            filters.append(display.toString() + u' ' + shown);
    }
    return filters;
}
