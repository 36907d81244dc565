#pragma once

#include "core/list/computerentry.h"

#include <QSet>

/// Decides which computers read from a list file join the list being edited. An entry joins when
/// it has a name that is not listed yet (names compare exactly; the first of two equal names
/// wins) and it can be stored and used: a MAC, and no comma in any field, as a comma separates the
/// fields of a stored entry. A MAC the list can read is rewritten in its own form (hyphens, upper
/// case), as the entry dialog does; other MACs and every SN are taken as they are, and the summary
/// counts them (unreadableFieldsOf). A destination or password that can't be used is dropped.
class ComputerImportFilter final
{
public:
    explicit ComputerImportFilter(QSet<QString> listedNames);
    Q_DISABLE_COPY_MOVE(ComputerImportFilter)

    /// True when entry joins the list; its MAC is then in the form kept, and its name counts as
    /// listed from now on.
    bool accept(ComputerEntry& entry);

private:
    QSet<QString> m_listedNames;
};

/// The candidates (a list file's computers, say) that join a list holding listedNames, in their
/// order and with their MACs in the form kept.
ComputerList importableComputers(const ComputerList& candidates, QSet<QString> listedNames);

/// How many of the entries hold a MAC or an SN that the list cannot read.
qsizetype countUnreadable(const ComputerList& entries);
