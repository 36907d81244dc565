#include "core/list/computerimport.h"

#include "core/list/entryrules.h"

#include <algorithm>
#include <utility>

ComputerImportFilter::ComputerImportFilter(QSet<QString> listedNames)
    : m_listedNames(std::move(listedNames))
{}

bool ComputerImportFilter::accept(ComputerEntry& entry)
{
    if (entry.name.isEmpty() || entry.mac.isEmpty())
        return false;
    if (hasComma(entry.name) || hasComma(entry.mac) || hasComma(entry.sn))
        return false;
    if (m_listedNames.contains(entry.name))
        return false;
    m_listedNames.insert(entry.name);
    entry.mac = formatMAC(entry.mac);
    // Options are no part of what other programs read, so one that can't be used is dropped rather
    // than kept as it stands; the computer still joins with the rest.
    if (!checkDestination(entry.options.destination))
        entry.options.destination.clear();
    if (!checkSecureOnPassword(entry.options.password))
        entry.options.password.clear();
    return true;
}

ComputerList importableComputers(const ComputerList& candidates, QSet<QString> listedNames)
{
    ComputerImportFilter filter(std::move(listedNames));
    ComputerList accepted;
    for (ComputerEntry entry : candidates) {
        if (filter.accept(entry))
            accepted.append(std::move(entry));
    }
    return accepted;
}

qsizetype countUnreadable(const ComputerList& entries)
{
    return std::count_if(entries.cbegin(), entries.cend(), [](const ComputerEntry& entry) {
        return unreadableFieldsOf(entry).any();
    });
}
