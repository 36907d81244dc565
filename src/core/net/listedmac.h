#pragma once

#include "core/list/computerentry.h"
#include "core/wake/macaddress.h"

#include <optional>

/// The hardware address of a listed computer, read in any common form (colons, hyphens, dots or
/// bare), or in the list's own looser form that the local road also accepts.
std::optional<MacAddress> ListedMac(const ComputerEntry& entry);

/// The first entry of the list with this hardware address, or null.
const ComputerEntry* FindListedMac(const ComputerList& listed, const MacAddress& mac);
