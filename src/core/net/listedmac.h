#pragma once

#include "core/list/computerentry.h"
#include "core/wake/macaddress.h"

#include <optional>

/// The hardware address of a listed computer, read as the list editor reads it (colons, hyphens,
/// dots or bare, nothing before or after). Nothing for a MAC the editor marks as unreadable: a
/// status or a match drawn from part of such a text would name a different computer.
std::optional<MacAddress> ListedMac(const ComputerEntry& entry);

/// The first entry of the list with this hardware address, or null.
const ComputerEntry* FindListedMac(const ComputerList& listed, const MacAddress& mac);
