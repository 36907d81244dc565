#pragma once

#include "base/stringid.h"

#include <QList>
#include <QString>

/// The text of a string id; an empty text when the table lacks it.
QString loadString(StringId id);

/// Every id of the table, in table order.
const QList<StringId>& allStringIds();
