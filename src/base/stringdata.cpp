#include "base/stringdata.h"

#include "base/stringtabletext.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <vector>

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

struct Row
{
    int number = 0;
    std::string_view chinese; ///< as written in the table, escapes unread
    std::string_view english;
};

// One row a string: symbolic id, number, Chinese text, English text, separated by single tabs
// (the build refuses a row without its English); '#' starts a comment.
// The rows point into the compiled-in text and are read once, by number; of rows alike, the last
// counts. One allocation, not one a row: a quick wake asks for three texts, and a table of every
// text copied out would cost it more than its sends.
std::vector<Row> parseTable(std::string_view content)
{
    std::vector<Row> rows;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        const size_t firstTab = line.find('\t');
        const size_t secondTab = line.find('\t', firstTab + 1);
        const size_t thirdTab = line.find('\t', secondTab + 1);
        if (firstTab == std::string_view::npos || secondTab == std::string_view::npos ||
            thirdTab == std::string_view::npos ||
            line.find('\t', thirdTab + 1) != std::string_view::npos)
            continue;
        const std::string_view number = line.substr(firstTab + 1, secondTab - firstTab - 1);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        Row row;
        if (std::from_chars(number.data(), number.data() + number.size(), row.number).ec !=
            std::errc())
            continue;
        row.chinese = line.substr(secondTab + 1, thirdTab - secondTab - 1);
        row.english = line.substr(thirdTab + 1);
        rows.push_back(row);
    }
    // Stable, so that rows alike stay in the table's order and the last of them is found.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.number < b.number; });
    return rows;
}

} // namespace

std::string stringText(StringId id)
{
    return stringText(id, uiLanguage());
}

std::string stringText(StringId id, UiLanguage language)
{
    static const std::vector<Row> rows = parseTable(kStringTableText);
    const int number = static_cast<int>(id);
    const auto after = std::upper_bound(rows.cbegin(), rows.cend(), number,
                                        [](int n, const Row& row) { return n < row.number; });
    if (after == rows.cbegin() || std::prev(after)->number != number)
        return {};
    const Row& row = *std::prev(after);
    return unescape(language == UiLanguage::English ? row.english : row.chinese);
}
