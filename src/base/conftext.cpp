#include "base/conftext.h"

#include "base/ishexstring.h"

namespace {

// What Qt counts as white space, which is how keys have always been trimmed.
bool isSpace(char32_t c)
{
    return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point that starts at text[i] and its length in bytes; a stray byte is taken alone.
std::pair<char32_t, size_t> decodeAt(std::string_view text, size_t i)
{
    const auto byte = [&](size_t n) {
        return static_cast<unsigned char>(text[n]);
    };
    const unsigned char lead = byte(i);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 1;
    if (i + length > text.size())
        length = 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t n = 1; n < length; ++n) {
        if ((byte(i + n) & 0xC0) != 0x80)
            return {lead, 1};
        c = (c << 6) | (byte(i + n) & 0x3F);
    }
    return {c, length};
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty()) {
        const auto [c, length] = decodeAt(text, 0);
        if (!isSpace(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // The last code point starts at the last byte that is not a continuation byte.
        size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto [c, length] = decodeAt(text, start);
        if (start + length != text.size() || !isSpace(c))
            break;
        text.remove_suffix(length);
    }
    return text;
}

void appendUtf8(std::string& out, unsigned codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string unescapeValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                   hexDigitValue(text[i + 2]) >= 0 && hexDigitValue(text[i + 3]) >= 0) {
            appendUtf8(out, static_cast<unsigned>(hexDigitValue(text[i + 2]) * 16 +
                                                  hexDigitValue(text[i + 3])));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::vector<ConfValue> parseConfText(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<ConfValue> values;
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view bare = trimmed(line);
        if (bare.empty() || bare.front() == ';' || bare.front() == '#')
            continue;
        if (bare.front() == '[' && bare.back() == ']' && bare.size() >= 2) {
            section = std::string(trimmed(bare.substr(1, bare.size() - 2)));
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.empty())
            continue;
        values.push_back({section, std::string(key), unescapeValue(line.substr(equals + 1))});
    }
    return values;
}
