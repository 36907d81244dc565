#include "core/net/listedmac.h"

std::optional<MacAddress> ListedMac(const ComputerEntry& entry)
{
    return ParseMacAddress(entry.mac);
}

const ComputerEntry* FindListedMac(const ComputerList& listed, const MacAddress& mac)
{
    for (const ComputerEntry& entry : listed) {
        if (ListedMac(entry) == mac)
            return &entry;
    }
    return nullptr;
}
