#include "core/xmlfile/listfile.h"

#include "core/xmlfile/xmlcomputerlist.h"

bool SaveListFile(const QString& path, const ComputerList& entries)
{
    CXMLComputerList ComputerList;
    if (XmlStatus::Failed(ComputerList.CreateNew()))
        return false;
    for (const ComputerEntry& entry : entries)
        ComputerList.AddComputer(entry.name, entry.mac, entry.sn);
    return XmlStatus::Succeeded(ComputerList.Save(path));
}
