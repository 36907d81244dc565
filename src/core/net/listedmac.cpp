/*
 * Scans the list in order for a hardware address and returns a pointer into the caller's list,
 * valid only while that list stays unchanged.
 */
#include "core/net/listedmac.h"

const ComputerEntry* findListedMac(const ComputerList& listed, const MacAddress& mac)
{
    for (const ComputerEntry& entry : listed) {
        if (parseMacAddress(entry.mac) == mac)
            return &entry;
    }
    return nullptr;
}
