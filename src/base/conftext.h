#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One value of a settings file, all texts UTF-8.
struct ConfValue
{
    std::string section;
    std::string key;
    std::string value;
};

/// Reads the text of a settings file: "[section]" lines, "key=value" lines, comment lines starting
/// with ';' or '#'. A value is the exact text after the first '='; only two sequences stand for
/// something else: "\\" for one backslash and "\xHH" (two hex digits) for that character. Section
/// and key are trimmed of white space as Qt trims it. The values in file order.
std::vector<ConfValue> parseConfText(std::string_view text);
