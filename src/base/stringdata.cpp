#include "base/stringdata.h"

#include "base/stringtabletext.h"

#include <string_view>
#include <unordered_map>

namespace {

std::string unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (const char next = text[++i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

// One row a string: symbolic id, number, text, separated by single tabs; '#' starts a comment.
std::unordered_map<int, std::string> parseTable(std::string_view content)
{
    std::unordered_map<int, std::string> table;
    while (!content.empty()) {
        const size_t nEnd = content.find('\n');
        const std::string_view line = content.substr(0, nEnd);
        content.remove_prefix(nEnd == std::string_view::npos ? content.size() : nEnd + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t nFirstTab = line.find('\t');
        const size_t nSecondTab = line.find('\t', nFirstTab + 1);
        if (nFirstTab == std::string_view::npos || nSecondTab == std::string_view::npos ||
            line.find('\t', nSecondTab + 1) != std::string_view::npos)
            continue;
        const std::string_view number = line.substr(nFirstTab + 1, nSecondTab - nFirstTab - 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        table[std::stoi(std::string(number))] = unescape(line.substr(nSecondTab + 1));
    }
    return table;
}

} // namespace

std::string StringText(StringId id)
{
    static const std::unordered_map<int, std::string> table = parseTable(kStringTableText);
    const auto it = table.find(static_cast<int>(id));
    return it == table.end() ? std::string() : it->second;
}
