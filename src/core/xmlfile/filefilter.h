#pragma once

#include <QStringList>
#include <QStringView>

/// The file chooser's name filters from a filter text of the string table: pairs of display text
/// and patterns separated by '|' ("文本 (*.txt)|*.txt|所有文件 (*.*)|*.*||"), the list ending at
/// the first empty display text. A display text that does not already end with its patterns in
/// parentheses gets them appended, as the chooser reads the patterns from there; ';' between
/// patterns becomes a space.
QStringList nameFiltersFromFilterText(QStringView filterText);
