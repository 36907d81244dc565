#include "core/wake/macaddress.h"

#include <array>

std::optional<MacAddress> ParseMacAddress(QStringView text)
{
    // No form is longer than 17 characters, all of them ASCII: copied to the stack, not to the
    // heap, since long lists are read row by row.
    std::array<char, 17> ascii{};
    if (text.size() > static_cast<qsizetype>(ascii.size()))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0x7F)
            return std::nullopt;
        ascii[static_cast<size_t>(i)] = static_cast<char>(text[i].unicode());
    }
    return ParseMacText(std::string_view(ascii.data(), static_cast<size_t>(text.size())));
}

QString FormatMacAddress(const MacAddress& address)
{
    return QString::fromStdString(FormatMacText(address));
}
