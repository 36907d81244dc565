#pragma once

#include "core/list/computerentry.h"
#include "core/list/macaddress.h"

/// The first entry of the list with this hardware address, or null. An entry's MAC is read as the
/// list editor reads it (MacSpelling::Common); one the editor marks as unreadable matches nothing,
/// since a match drawn from part of such a text would name a different computer.
const ComputerEntry* findListedMac(const ComputerList& listed, const MacAddress& mac);
