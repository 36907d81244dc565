#pragma once

#include "base/stringid.h"
#include "base/uilanguage.h"

#include <string>

/// The text of a string id as UTF-8 in the process's language (uiLanguage()), with the table's
/// escapes (\r \n \t \\) read; empty when the table lacks it. The table is compiled in from
/// res/strings.tsv.
std::string stringText(StringId id);

/// The same in the given language.
std::string stringText(StringId id, UiLanguage language);
