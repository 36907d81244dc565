/*
 * Moves a whole list between a file and memory through a CXMLComputerList that lives only for the
 * call.
 */
#include "core/xmlfile/listfile.h"

#include "core/xmlfile/xmlcomputerlist.h"

std::optional<ComputerList> readListFile(const QString& path)
{
    CXMLComputerList file;
    if (!file.open(path))
        return std::nullopt;
    ComputerList entries;
    const quint32 count = file.getCount();
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        ComputerEntry entry;
        // A failed read may already have set the name or MAC, so each pass uses a fresh entry.
        if (!file.getComputer(i, entry.name, entry.mac, entry.sn))
            continue;
        entry.options = file.getOptions(i);
        entries.append(std::move(entry));
    }
    return entries;
}

bool saveListFile(const QString& path, const ComputerList& entries)
{
    CXMLComputerList file;
    // Must come before addComputer, which silently ignores computers while there is no root
    // element.
    if (!file.createNew())
        return false;
    for (const ComputerEntry& entry : entries)
        file.addComputer(entry.name, entry.mac, entry.sn, entry.options);
    return file.save(path);
}
