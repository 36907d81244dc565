#pragma once

#include <optional>
#include <string>
#include <vector>

/// `orbeck-cli wake MAC...` done without loading Qt, for the one short process scripts and
/// launchers start: each target a MAC in a common form, no options. Sends what the full command
/// sends and prints the same, and gives its exit code. Nothing, with nothing sent or printed, when
/// the full command must decide instead: a target that also stands in the stored list (a stored
/// name wins over a MAC), a store it cannot read plainly, a WakeIPv6 setting, or no home to find
/// the store in.
std::optional<int> quickWake(const std::vector<std::string>& targets);
