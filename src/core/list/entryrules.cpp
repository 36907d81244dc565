/*
 * Holds the checks and conversions for the fields of a list entry. Lengths go through byteLength,
 * which counts GB18030 bytes with Qt's encoder or, without that codec, by an estimate.
 * firstEntryFault runs the content checks in a fixed order and reportOf turns its result into a
 * message and a field; firstTooLongField tests lengths separately, so a caller that needs both
 * must call both.
 */
#include "core/list/entryrules.h"

#include "core/list/macaddress.h"

#include <algorithm>
#include <QStringEncoder>

namespace {

// Bytes of UTF-8, the count the list used before GB18030's.
bool withinOldCount(const QString& text, qsizetype maximum)
{
    return text.toUtf8().size() <= maximum;
}

// GB18030's own rule, for a Qt built without the codec: ASCII 1, a character of the two-byte
// range 2, the rest 4. Without the table the two-byte range is taken to be all of the BMP.
qsizetype countedGB18030Bytes(const QString& text)
{
    qsizetype bytes = 0;
    // toUcs4 joins surrogate pairs, so a character beyond the BMP is counted once, as 4. "PC" and
    // one Chinese character make 1 + 1 + 2 = 4.
    for (const char32_t c : text.toUcs4())
        bytes += c < 0x80 ? 1 : c <= 0xFFFF ? 2 : 4;
    return bytes;
}

} // namespace

int maxBytes(EntryField field)
{
    switch (field) {
    case EntryField::Name:
        return kMaxNameBytes;
    case EntryField::MAC:
        return kMaxMACBytes;
    case EntryField::SN:
        return kMaxSNBytes;
    }
    return 0;
}

qsizetype byteLength(const QString& text)
{
    // Most texts are ASCII, a byte a character in GB18030 too: no encoder needed (long lists are
    // checked row by row).
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.size();
    QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    if (!encoder.isValid())
        return countedGB18030Bytes(text);
    // encode() returns a lazy result; building the QByteArray runs the conversion and gives the
    // real size.
    return QByteArray(encoder.encode(text)).size();
}

std::optional<EntryField> firstTooLongField(const ComputerEntry& entry, const ComputerEntry& stored)
{
    const auto tooLong = [](const QString& text, const QString& storedText, int maximum) {
        if (byteLength(text) <= maximum)
            return false;
        // Too long by today's count, the text passes only if it is unchanged and fits in UTF-8.
        // Ten Hebrew letters take 40 bytes in GB18030 but 20 in UTF-8, so as a stored name they
        // stay within 32; typed anew they are refused.
        return text != storedText || !withinOldCount(text, maximum);
    };
    if (tooLong(entry.sn, stored.sn, kMaxSNBytes))
        return EntryField::SN;
    if (tooLong(entry.mac, stored.mac, kMaxMACBytes))
        return EntryField::MAC;
    if (tooLong(entry.name, stored.name, kMaxNameBytes))
        return EntryField::Name;
    return std::nullopt;
}

bool checkMAC(const QString& mac)
{
    return parseMacAddress(mac).has_value();
}

bool checkSNCode(const QString& snCode)
{
    return snCode.isEmpty() || byteLength(snCode) == kMaxSNBytes;
}

QString formatMAC(const QString& mac)
{
    const std::optional<MacAddress> address = parseMacAddress(mac);
    // "0011.2233.4455" becomes "00-11-22-33-44-55". Text that does not parse comes back as it was,
    // so a result is no proof of a valid MAC.
    return address ? formatMacAddress(*address) : mac;
}

UnreadableFields unreadableFieldsOf(const ComputerEntry& entry)
{
    return {!checkMAC(entry.mac), !checkSNCode(entry.sn)};
}

bool hasComma(const QString& text)
{
    return text.contains(u',');
}

QString upperCased(QString text)
{
    for (QChar& c : text)
        c = c.toUpper();
    return text;
}

EntryFault firstEntryFault(const ComputerEntry& entry, bool nameListed)
{
    if (nameListed)
        return EntryFault::DuplicateName;
    if (hasComma(entry.name))
        return EntryFault::NameHasComma;
    if (!checkMAC(entry.mac))
        return EntryFault::BadMAC;
    if (!checkSNCode(entry.sn))
        return EntryFault::BadSN;
    // Reached only by an SN that is empty or has the right length: "A,1234" is six bytes and stops
    // here, while "1,2" has already ended as BadSN.
    if (hasComma(entry.sn))
        return EntryFault::SNHasComma;
    return EntryFault::None;
}

EntryFaultReport reportOf(EntryFault fault)
{
    switch (fault) {
    case EntryFault::DuplicateName:
        return {StringId::IDS_DUPLICATE_NAME, EntryField::Name};
    case EntryFault::NameHasComma:
        return {StringId::IDS_NAME_HAS_COMMA, EntryField::Name};
    case EntryFault::BadMAC:
        return {StringId::IDS_BAD_MAC, EntryField::MAC};
    case EntryFault::BadSN:
        return {StringId::IDS_BAD_SN, EntryField::SN};
    case EntryFault::SNHasComma:
        return {StringId::IDS_SN_HAS_COMMA, EntryField::SN};
    case EntryFault::None:
        break;
    }
    // Passing None is undefined behaviour, so callers must rule it out first.
    Q_UNREACHABLE();
    return {StringId::IDS_BAD_MAC, EntryField::MAC};
}
