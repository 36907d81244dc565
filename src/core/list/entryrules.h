#pragma once

#include "core/list/computerentry.h"
#include "core/strings/stringtable.h"

#include <optional>

// The rules one computer entry must follow before it joins the list. Lengths are counted in bytes
// of UTF-8, so a Chinese character counts 3.

enum class EntryField
{
    Name,
    MAC,
    SN
};

inline constexpr int kMaxNameBytes = 32;
inline constexpr int kMaxMACBytes = 17;
inline constexpr int kMaxSNBytes = 6;

int MaxBytes(EntryField field);
qsizetype ByteLength(const QString& text);

/// The first field longer than its maximum, tested in the order SN, MAC, name.
std::optional<EntryField> FirstTooLongField(const ComputerEntry& entry);

/// Twelve hex digits, or six hex pairs separated by '-' (HH-HH-HH-HH-HH-HH); either case.
bool CheckMAC(const QString& strMAC);
/// Empty, or exactly kMaxSNBytes bytes whatever they are.
bool CheckSNCode(const QString& strSNCode);
/// Twelve hex digits become HH-HH-HH-HH-HH-HH (letters keep their case); anything else is returned
/// unchanged.
QString FormatMAC(const QString& strMAC);

/// A comma separates the fields of a stored entry, so the name and the SN must not hold one.
bool HasComma(const QString& text);

/// Every letter in upper case, one UTF-16 unit for one, so that a cursor position stays valid.
QString UpperCased(QString text);

/// What OK refuses, in the order it tests.
enum class EntryFault
{
    None,
    DuplicateName,
    NameHasComma,
    BadMAC,
    BadSN,
    SNHasComma
};

/// The first fault of an entry; bNameListed is the list's answer to whether the name exists (only
/// asked in add mode).
EntryFault FirstEntryFault(const ComputerEntry& entry, bool bNameListed);

/// The message of a fault (not None) and the field that gets the focus.
struct EntryFaultReport
{
    StringId message;
    EntryField field;
};
EntryFaultReport ReportOf(EntryFault fault);
