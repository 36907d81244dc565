#include "core/list/macaddress.h"

#include <algorithm>
#include <array>

std::optional<MacAddress> parseMacAddress(QStringView text, MacSpelling spelling)
{
    // Copied to the stack, not to the heap, since long lists are read row by row. No spelling
    // reads past kLongestMacText, so one character more keeps a longer text too long.
    std::array<char, kLongestMacText + 1> ascii{};
    const size_t copied = std::min(static_cast<size_t>(text.size()), ascii.size());
    for (size_t i = 0; i < copied; ++i) {
        const char16_t c = text[static_cast<qsizetype>(i)].unicode();
        // A byte that is neither a hex digit nor a separator stands in for anything beyond ASCII.
        ascii[i] = c < 0x80 ? static_cast<char>(c) : '\x80';
    }
    return parseMacText(std::string_view(ascii.data(), copied), spelling);
}

QString formatMacAddress(const MacAddress& address)
{
    return QString::fromStdString(formatMacText(address));
}
