#pragma once

#include "core/list/computerentry.h"

#include <optional>
#include <QStringList>

class QCommandLineParser;

/// The command's positional arguments, the command's own name left out.
QStringList commandArguments(const QCommandLineParser& parser);

/// Declares --json.
void declareJson(QCommandLineParser& parser);

/// A whole number from first to last; nothing for any other text.
std::optional<int> numberIn(const QString& text, int first, int last);

/// True when the entry keeps every rule; otherwise false, with the message for the first rule it
/// breaks in error, in the entry dialog's order: the byte lengths (stored is the entry as it was,
/// whose unchanged texts keep the lengths they were allowed), then a duplicate name (nameListed),
/// commas, the MAC's form, the SN's length.
bool checkEntryRules(const ComputerEntry& entry, bool nameListed, QString& error,
                     const ComputerEntry& stored = {});

/// The error with a "did you mean" line after it when some candidate is close to what was typed.
QString withCloseMatches(const QString& error, const QString& typed, const QStringList& candidates);

/// "列表中没有名为…的电脑", with the listed names close to it.
QString unknownNameError(const QString& name, const ComputerList& list);

/// The position of the first entry of that name; -1 when none.
qsizetype indexOfName(const ComputerList& list, const QString& name);
