/*
 * Turns the raw bytes of an XML file into text by settling on one encoding and decoding strictly
 * with it. decodeXmlText tries a byte order mark first, then the zero byte beside the first
 * character, and only then asks declaredEncoding for the name in the declaration. Each branch ends
 * in decode, which gives nothing on an unknown encoding or invalid bytes, so no partly decoded
 * text reaches the caller.
 */
#include "core/xmlfile/xmltextdecoder.h"

#include <QStringDecoder>

namespace {

// A declaration is short; looking further would only scan content.
constexpr qsizetype kDeclarationScan = 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isEncodingNameChar(char c, bool first)
{
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// The file's bytes are ASCII-compatible here, so a declaration naming a 16- or 32-bit Unicode
// form cannot be right about them.
bool namesWideUnicode(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    return upper.startsWith("UTF-16") || upper.startsWith("UTF16") || upper.startsWith("UTF-32") ||
           upper.startsWith("UTF32") || upper.startsWith("UCS-2") || upper.startsWith("UCS2") ||
           upper.startsWith("UCS-4") || upper.startsWith("UCS4");
}

std::optional<QString> decode(QStringDecoder decoder, QByteArrayView bytes)
{
    if (!decoder.isValid())
        return std::nullopt;
    // Turning the result into a QString is what runs the decoder, so hasError tells something only
    // after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray declaredEncoding(const QByteArray& bytes)
{
    // The size test guards bytes[5]; the space required there rules out a longer target such as
    // xml-stylesheet.
    if (!bytes.startsWith("<?xml") || bytes.size() < 6 || !isSpace(bytes[5]))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > kDeclarationScan)
        return {};
    const QByteArray declaration = bytes.left(end);
    qsizetype i = declaration.indexOf("encoding");
    if (i < 0)
        return {};
    i += qsizetype(sizeof("encoding") - 1);
    while (i < declaration.size() && isSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    while (i < declaration.size() && isSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i++];
    const qsizetype start = i;
    while (i < declaration.size() && isEncodingNameChar(declaration[i], i == start))
        ++i;
    // With encoding='GBK' the scan stops at the closing quote and yields GBK; an empty name, a
    // missing quote or the other kind of quote yields none.
    if (i == start || i >= declaration.size() || declaration[i] != quote)
        return {};
    return declaration.mid(start, i - start);
}

std::optional<QString> decodeXmlText(const QByteArray& bytes)
{
    using E = QStringConverter::Encoding;
    const auto startsWith = [&bytes](QByteArrayView prefix) {
        return bytes.startsWith(prefix);
    };
    // The decoders drop a leading byte order mark themselves.
    if (startsWith("\xEF\xBB\xBF"))
        return decode(QStringDecoder(E::Utf8), bytes);
    // Must come before the UTF-16LE test, whose two-byte mark FF FE also begins this one. The
    // explicit length keeps the zero bytes, at which a plain literal would end.
    if (startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return decode(QStringDecoder(E::Utf32LE), bytes);
    if (startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return decode(QStringDecoder(E::Utf32BE), bytes);
    if (startsWith("\xFE\xFF"))
        return decode(QStringDecoder(E::Utf16BE), bytes);
    if (startsWith("\xFF\xFE"))
        return decode(QStringDecoder(E::Utf16LE), bytes);
    // Without a mark, a document in UTF-16 shows its first ASCII character next to a zero byte.
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0')
        return decode(QStringDecoder(E::Utf16LE), bytes);
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0')
        return decode(QStringDecoder(E::Utf16BE), bytes);

    const QByteArray name = declaredEncoding(bytes);
    if (name.isEmpty() || namesWideUnicode(name))
        return decode(QStringDecoder(E::Utf8), bytes);
    // A name Qt can't resolve makes an invalid decoder, which decode turns into nothing.
    return decode(QStringDecoder(name.constData()), bytes);
}
