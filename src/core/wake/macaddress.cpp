#include "core/wake/macaddress.h"

#include "core/list/ishexstring.h"
#include "core/wake/utility.h"

#include <cwchar>
#include <memory>

namespace {

constexpr size_t kBareDigits = 12;

// The list's second form: exactly twelve hex digits, nothing before or after.
std::optional<MacAddress> readBareMac(std::string_view strMAC)
{
    if (strMAC.size() != kBareDigits)
        return std::nullopt;
    MacAddress address{};
    for (size_t i = 0; i < kBareDigits; i += 2) {
        const int nHigh = HexDigitValue(strMAC[i]);
        const int nLow = HexDigitValue(strMAC[i + 1]);
        if (nHigh < 0 || nLow < 0)
            return std::nullopt;
        address[i / 2] = static_cast<quint8>(nHigh * 16 + nLow);
    }
    return address;
}

} // namespace

std::optional<MacAddress> ReadMacAddress(std::string_view strMAC)
{
    if (const std::optional<MacAddress> bare = readBareMac(strMAC))
        return bare;
    MacAddress address{};
    size_t nPos = 0;
    for (size_t nField = 0; nField < address.size(); ++nField) {
        if (nField > 0) {
            if (nPos == strMAC.size() || strMAC[nPos] != '-')
                return std::nullopt;
            ++nPos;
        }
        int nValue = 0;
        int nDigits = 0;
        while (nDigits < 2 && nPos < strMAC.size() && HexDigitValue(strMAC[nPos]) >= 0) {
            nValue = nValue * 16 + HexDigitValue(strMAC[nPos]);
            ++nDigits;
            ++nPos;
        }
        if (nDigits == 0)
            return std::nullopt;
        address[nField] = static_cast<quint8>(nValue);
    }
    return address;
}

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
    // Where the separators stand, if any: after every second digit, or after every fourth.
    qsizetype nGroup = 0;
    QChar separator;
    if (text.size() == 17 && (text[2] == u':' || text[2] == u'-')) {
        nGroup = 2;
        separator = text[2];
    } else if (text.size() == 14 && text[4] == u'.') {
        nGroup = 4;
        separator = u'.';
    } else if (text.size() != 12) {
        return std::nullopt;
    }
    QByteArray digits;
    digits.reserve(12);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool bSeparatorPlace = nGroup > 0 && (i + 1) % (nGroup + 1) == 0;
        if (bSeparatorPlace) {
            if (text[i] != separator)
                return std::nullopt;
            continue;
        }
        if (text[i].unicode() > 0x7f || HexDigitValue(static_cast<char>(text[i].unicode())) < 0)
            return std::nullopt;
        digits += static_cast<char>(text[i].unicode());
    }
    if (digits.size() != 12)
        return std::nullopt;
    MacAddress address{};
    for (int i = 0; i < 6; ++i)
        address[i] = static_cast<quint8>(HexDigitValue(digits[2 * i]) * 16 +
                                         HexDigitValue(digits[2 * i + 1]));
    return address;
}

QString FormatMacAddress(const MacAddress& address)
{
    QString text;
    text.reserve(17);
    for (size_t i = 0; i < address.size(); ++i) {
        if (i > 0)
            text += u'-';
        text += QString::number(address[i], 16).rightJustified(2, u'0').toUpper();
    }
    return text;
}
