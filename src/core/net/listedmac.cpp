#include "core/net/listedmac.h"

std::optional<MacAddress> ListedMac(const ComputerEntry& entry)
{
    if (std::optional<MacAddress> mac = ParseMacAddress(entry.mac.trimmed()))
        return mac;
    return ReadMacAddress(entry.mac.toUtf8().toStdString());
}

const ComputerEntry* FindListedMac(const ComputerList& listed, const MacAddress& mac)
{
    for (const ComputerEntry& entry : listed) {
        if (ListedMac(entry) == mac)
            return &entry;
    }
    return nullptr;
}
