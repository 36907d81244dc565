#include "core/wake/macaddress.h"

#include "core/wake/utility.h"

#include <cwchar>
#include <memory>

std::optional<MacAddress> ReadMacAddress(const wchar_t* pwszMac)
{
    if (!pwszMac)
        return std::nullopt;
    const std::unique_ptr<char[]> pszMac(
        NarrowFromWide(CP_UTF8, pwszMac, static_cast<int>(std::wcslen(pwszMac))));
    if (!pszMac)
        return std::nullopt;
    return ReadMacAddress(std::string_view(pszMac.get()));
}

std::optional<MacAddress> ParseMacAddress(QStringView text)
{
    return ParseMacText(text.toUtf8().toStdString());
}

QString FormatMacAddress(const MacAddress& address)
{
    return QString::fromStdString(FormatMacText(address));
}
