#include "core/settings/computerlist.h"

#include "core/settings/profilestore.h"

#include <algorithm>
#include <QSet>
#include <utility>

namespace {

const QString kEntryPrefix = QStringLiteral("Computer");

// The positions 1..count that have a stored value, in ascending order, with their value names.
// Missing values read as empty and are skipped anyway, so walking the names that exist gives the
// same result as asking for every position, also for a hand-edited count in the billions.
QList<std::pair<int, QString>> storedPositions(const ProfileStore& store, int count)
{
    QList<std::pair<int, QString>> positions;
    if (count <= 0)
        return positions;
    for (const QString& name : store.entryNames(kComputerListSection)) {
        if (!name.startsWith(kEntryPrefix))
            continue;
        bool ok = false;
        const int n = QStringView(name).mid(kEntryPrefix.size()).toInt(&ok);
        // Only the exact form makeEntryKey gives: no "Computer01", no "Computer+1".
        if (ok && n >= 1 && n <= count && makeEntryKey(n) == name)
            positions.append({n, name});
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

// The characters of a name that can't stand in a value name as they are.
bool needsEscape(QChar c)
{
    return c == u'%' || c == u'=' || c == u'/' || c == u'\\' || c == u';' || c == u'#' ||
           c == u'[' || c == u']' || c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7F;
}

DeliveryOptions storedOptions(const ProfileStore& store, const QString& name)
{
    const QString value = store.getProfileString(kComputerOptionsSection, optionsEntryKey(name));
    return value.isEmpty() ? DeliveryOptions{} : parseDeliveryOptions(value);
}

int storedCount(const ProfileStore& store)
{
    return store.getProfileInt(kComputerListSection, kComputerCountEntry, 0);
}

} // namespace

QString optionsEntryKey(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (const QChar c : name) {
        if (!needsEscape(c)) {
            key += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            key += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return key;
}

QString makeEntryKey(int n)
{
    return kEntryPrefix + QString::number(n);
}

ComputerEntry parseComputerEntry(QStringView value)
{
    ComputerEntry entry;
    QString* const fields[] = {&entry.name, &entry.mac, &entry.sn};

    qsizetype pos = 0;
    for (QString* field : fields) {
        while (pos < value.size() && value[pos] == u',')
            ++pos;
        if (pos == value.size())
            break;
        qsizetype end = value.indexOf(u',', pos);
        if (end < 0)
            end = value.size();
        *field = value.sliced(pos, end - pos).toString();
        pos = end;
    }
    return entry;
}

QString formatComputerEntry(const ComputerEntry& entry)
{
    return entry.name + u',' + entry.mac + u',' + entry.sn;
}

ComputerList readComputerList(const ProfileStore& store)
{
    ComputerList list;
    for (const auto& [n, name] : storedPositions(store, storedCount(store))) {
        const QString value = store.getProfileString(kComputerListSection, name);
        if (value.isEmpty())
            continue;
        ComputerEntry entry = parseComputerEntry(value);
        if (!entry.isAccepted())
            continue;
        entry.options = storedOptions(store, entry.name);
        list.append(std::move(entry));
    }
    return list;
}

bool writeComputerList(ProfileStore& store, const ComputerList& entries)
{
    // Blank what the previous list held beyond the new one; the settings object collects every
    // change in memory and Flush() writes the whole file at once.
    const int count = static_cast<int>(entries.size());
    for (const auto& [n, name] : storedPositions(store, storedCount(store))) {
        if (n > count)
            store.writeProfileString(kComputerListSection, name, QString());
    }
    for (int i = 0; i < count; ++i)
        store.writeProfileString(kComputerListSection, makeEntryKey(i + 1),
                                 formatComputerEntry(entries[i]));
    store.writeProfileInt(kComputerListSection, kComputerCountEntry, count);

    // The options of the names listed now, and nothing for the names listed no longer.
    QSet<QString> keysKept;
    bool anyPassword = false;
    for (const ComputerEntry& entry : entries) {
        const QString key = optionsEntryKey(entry.name);
        if (entry.options.isEmpty() || keysKept.contains(key))
            continue;
        keysKept.insert(key);
        anyPassword = anyPassword || !entry.options.password.isEmpty();
        store.writeProfileString(kComputerOptionsSection, key,
                                 formatDeliveryOptions(entry.options));
    }
    for (const QString& key : store.entryNames(kComputerOptionsSection)) {
        if (!keysKept.contains(key))
            store.removeProfileEntry(kComputerOptionsSection, key);
    }
    if (anyPassword)
        store.keepOwnerOnly();
    return store.flush();
}

bool lookupComputer(const ProfileStore& store, const QString& name, QString& mac, QString& sn)
{
    for (const auto& [n, key] : storedPositions(store, storedCount(store))) {
        const QString value = store.getProfileString(kComputerListSection, key);
        if (value.isEmpty())
            continue;
        // Only the first field decides; a value holding just a name is found too.
        ComputerEntry entry = parseComputerEntry(value);
        if (entry.name == name) {
            mac = std::move(entry.mac);
            sn = std::move(entry.sn);
            return true;
        }
    }
    return false;
}

DeliveryOptions lookupDeliveryOptions(const ProfileStore& store, const QString& name)
{
    return storedOptions(store, name);
}
