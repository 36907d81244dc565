#pragma once

#include <string>
#include <vector>

/// The dotted texts of the IPv4 addresses of every interface that is up and not loopback, in the
/// order the system lists them. Empty when the system can't list its interfaces.
std::vector<std::string> upIPv4Addresses();

/// The IPv4 addresses of the named interface, loopback included, in the system's order; empty
/// when no interface has that name or it has no IPv4 address.
std::vector<std::string> IPv4AddressesOf(const std::string& interfaceName);

/// The IPv4 addresses of every interface, whatever its state.
std::vector<std::string> allIPv4Addresses();
