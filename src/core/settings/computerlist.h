#pragma once

#include "core/list/computerentry.h"

class ProfileStore;

// The stored computer list, section "ComputerList" of the settings store:
//   ComputerCount=<n>, Computer1 .. Computer<n> = "name,MAC,SN", computerDefault=<name>.

inline const QString kComputerListSection = QStringLiteral("ComputerList");
inline const QString kComputerCountEntry = QStringLiteral("ComputerCount");
inline const QString kComputerDefaultEntry = QStringLiteral("ComputerDefault");

// Each computer's delivery options, in a section of their own so that the list's values keep the
// form other programs read: <name>=destination,port,password (see formatDeliveryOptions). Only
// computers with options have a value; a name's '%', '=', '/', '\\', ';', '#', '[', ']', blanks and
// control characters are written as %XX, since the file's syntax or the settings object would
// read them otherwise. Written with the list, so a rename, a removal or an import keeps it in step.
inline const QString kComputerOptionsSection = QStringLiteral("ComputerOptions");

/// The value name of a computer's options in kComputerOptionsSection.
QString optionsEntryKey(const QString& name);

/// The value name of the entry at position n (from 1): Computer1, Computer2, ...
QString makeEntryKey(int n);

/// The name, MAC and SN held in one stored value. Runs of commas separate like one, leading commas
/// are skipped, a missing field is empty and anything after the third field is ignored.
ComputerEntry parseComputerEntry(QStringView value);

/// The stored value of an entry: name "," MAC "," SN.
QString formatComputerEntry(const ComputerEntry& entry);

/// The accepted entries of the stored list, in stored order; read afresh at every call.
ComputerList readComputerList(const ProfileStore& store);

/// Rewrites the stored list from entries, with their options, in one atomic step: the file then
/// holds either the old list or the new one. Once an entry has a password, the file is kept
/// readable by its owner only. False when the file could not be written.
bool writeComputerList(ProfileStore& store, const ComputerList& entries);

/// Finds the first stored entry whose name equals name byte for byte, whether or not it is
/// accepted. On a miss, mac and sn keep what they held.
bool lookupComputer(const ProfileStore& store, const QString& name, QString& mac, QString& sn);

/// The options stored for the computer named name; empty ones when it has none.
DeliveryOptions lookupDeliveryOptions(const ProfileStore& store, const QString& name);
