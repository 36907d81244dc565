#include "core/list/entryrules.h"

#include "base/ishexstring.h"

namespace {

constexpr int kShortMACBytes = 12;

bool IsShortMAC(const QByteArray& bytes)
{
    return bytes.size() == kShortMACBytes && IsHexString(bytes.constData(), kShortMACBytes);
}

bool IsHyphenatedMAC(const QByteArray& bytes)
{
    if (bytes.size() != kMaxMACBytes)
        return false;
    for (int i = 0; i < kMaxMACBytes; i += 3) {
        if (!IsHexString(bytes.constData() + i, 2))
            return false;
        if (i + 2 < kMaxMACBytes && bytes[i + 2] != '-')
            return false;
    }
    return true;
}

} // namespace

int MaxBytes(EntryField field)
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

qsizetype ByteLength(const QString& text)
{
    return text.toUtf8().size();
}

std::optional<EntryField> FirstTooLongField(const ComputerEntry& entry)
{
    if (ByteLength(entry.sn) > kMaxSNBytes)
        return EntryField::SN;
    if (ByteLength(entry.mac) > kMaxMACBytes)
        return EntryField::MAC;
    if (ByteLength(entry.name) > kMaxNameBytes)
        return EntryField::Name;
    return std::nullopt;
}

bool CheckMAC(const QString& strMAC)
{
    const QByteArray bytes = strMAC.toUtf8();
    return IsShortMAC(bytes) || IsHyphenatedMAC(bytes);
}

bool CheckSNCode(const QString& strSNCode)
{
    return strSNCode.isEmpty() || ByteLength(strSNCode) == kMaxSNBytes;
}

QString FormatMAC(const QString& strMAC)
{
    const QByteArray bytes = strMAC.toUtf8();
    if (!IsShortMAC(bytes))
        return strMAC;
    QString strFormatMAC;
    strFormatMAC.reserve(kMaxMACBytes);
    for (int i = 0; i < kShortMACBytes; i += 2) {
        if (i > 0)
            strFormatMAC += u'-';
        strFormatMAC += QLatin1StringView(bytes.constData() + i, 2);
    }
    return strFormatMAC;
}

bool HasComma(const QString& text)
{
    return text.contains(u',');
}

QString UpperCased(QString text)
{
    for (QChar& c : text)
        c = c.toUpper();
    return text;
}

EntryFault FirstEntryFault(const ComputerEntry& entry, bool bNameListed)
{
    if (bNameListed)
        return EntryFault::DuplicateName;
    if (HasComma(entry.name))
        return EntryFault::NameHasComma;
    if (!CheckMAC(entry.mac))
        return EntryFault::BadMAC;
    if (!CheckSNCode(entry.sn))
        return EntryFault::BadSN;
    if (HasComma(entry.sn))
        return EntryFault::SNHasComma;
    return EntryFault::None;
}

EntryFaultReport ReportOf(EntryFault fault)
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
    Q_UNREACHABLE();
    return {StringId::IDS_BAD_MAC, EntryField::MAC};
}
