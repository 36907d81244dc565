#pragma once

#include "core/list/computerentry.h"

#include <functional>
#include <optional>
#include <QJsonObject>
#include <QStringList>

class CliOutput;
class ProfileStore;
class QCommandLineParser;
struct CliContext;

/// The command's positional arguments, the command's own name left out.
QStringList Arguments(const QCommandLineParser& parser);

/// Declares --json.
void DeclareJson(QCommandLineParser& parser);

/// A whole number from first to last; nothing for any other text.
std::optional<int> NumberIn(const QString& text, int first, int last);

/// The message for the first rule the entry breaks, in the entry dialog's order: the byte lengths
/// (stored is the entry as it was, whose unchanged texts keep the lengths they were allowed), then
/// a duplicate name (bNameListed), commas, the MAC's form, the SN's length. Nothing when it breaks
/// none.
std::optional<QString> EntryRuleBroken(const ComputerEntry& entry, bool bNameListed,
                                       const ComputerEntry& stored = {});

/// Reads the stored list, lets change alter it, and writes it back, all under the store's edit
/// lock. change returns an exit code; the list is written only when it returns 0. A store that is
/// busy or cannot be written gives 1 with its message.
int EditStoredList(CliContext& context, const std::function<int(ComputerList& list)>& change);

/// The JSON row of an entry that a command changed or wrote, with what was done to it.
QJsonObject EntryRow(const ComputerEntry& entry, const QString& result);

/// The error with a "did you mean" line after it when some candidate is close to what was typed.
QString WithCloseMatches(const QString& error, const QString& typed, const QStringList& candidates);

/// "列表中没有名为…的电脑", with the listed names close to it.
QString UnknownNameError(const QString& name, const ComputerList& list);

/// The position of the first entry of that name; -1 when none.
qsizetype IndexOfName(const ComputerList& list, const QString& name);
