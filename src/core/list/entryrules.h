#pragma once

#include "core/list/computerentry.h"
#include "core/strings/stringtable.h"

#include <optional>

// The rules one computer entry must follow before it joins the list. Lengths are counted in bytes
// of GB18030, the list's own code page: an ASCII character counts 1, a Chinese character 2.

enum class EntryField
{
    Name,
    MAC,
    SN
};

inline constexpr int kMaxNameBytes = 32;
inline constexpr int kMaxMACBytes = 17;
inline constexpr int kMaxSNBytes = 6;

int maxBytes(EntryField field);
/// Bytes of GB18030.
qsizetype byteLength(const QString& text);

/// The first field longer than its maximum, tested in the order SN, MAC, name. A field that still
/// holds its text of stored, and kept to the maximum as lengths were counted before (bytes of
/// UTF-8), passes: an entry saved then is never refused for a length it was allowed.
std::optional<EntryField> firstTooLongField(const ComputerEntry& entry,
                                            const ComputerEntry& stored = {});

/// A MAC in any form the list reads: "00-11-22-33-44-55", "00:11:22:33:44:55", "0011.2233.4455"
/// or "001122334455", either case.
bool checkMAC(const QString& mac);
/// Empty, or exactly kMaxSNBytes bytes whatever they are.
bool checkSNCode(const QString& snCode);
/// A MAC that checkMAC accepts in the list's own form, HH-HH-HH-HH-HH-HH in upper case; anything
/// else is returned unchanged.
QString formatMAC(const QString& mac);

/// What an entry holds that the list cannot use as it is: a MAC that checkMAC refuses, an SN that
/// checkSNCode refuses. Imports keep such entries, as the list file allows them.
struct UnreadableFields
{
    bool mac = false;
    bool sn = false;
    bool any() const { return mac || sn; }
};
UnreadableFields unreadableFieldsOf(const ComputerEntry& entry);

/// A comma separates the fields of a stored entry, so the name and the SN must not hold one.
bool hasComma(const QString& text);

/// Every letter in upper case, one UTF-16 unit for one, so that a cursor position stays valid.
QString upperCased(QString text);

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

/// The first fault of an entry; nameListed is the list's answer to whether the name exists (only
/// asked in add mode).
EntryFault firstEntryFault(const ComputerEntry& entry, bool nameListed);

/// The message of a fault (not None) and the field that gets the focus.
struct EntryFaultReport
{
    StringId message;
    EntryField field;
};
EntryFaultReport reportOf(EntryFault fault);
