#pragma once

#include "base/stringid.h"
#include "base/uilanguage.h"

#include <QList>
#include <QString>
#include <QStringList>

/// The text of a string id in the process's language; an empty text when the table lacks it.
QString loadString(StringId id);

/// The text of a string id in the given language.
QString loadString(StringId id, UiLanguage language);

/// What goes before a line about something named: "书房电脑：" in Chinese, "Study: " in English.
QString labelPrefix(const QString& label);

/// Items as a list within a sentence: "甲、乙" in Chinese, "A, B" in English.
QString listText(const QStringList& items);

/// Every id of the table, in table order.
const QList<StringId>& allStringIds();
