#pragma once

#include "base/stringid.h"

#include <string>

/// The text of a string id as UTF-8, with the table's escapes (\r \n \t \\) read; empty when the
/// table lacks it. The table is compiled in from res/strings.tsv.
std::string stringText(StringId id);
