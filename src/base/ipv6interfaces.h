#pragma once

#include <string>
#include <vector>

/// The names of the interfaces that are up, not loopback, and have an IPv6 address, each once, in
/// the order the system lists them. Empty when the system can't list its interfaces.
std::vector<std::string> upIPv6Interfaces();
