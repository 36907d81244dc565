#pragma once

#include <optional>
#include <QHash>
#include <QString>

// The relay's and the box's configuration files: "[Section]" lines, "Key = Value" lines, and
// comments starting with ';' or '#'. Values are taken as written, trimmed, so that a password may
// hold commas, quotes or '@' (which QSettings would read as a list or a variant).

class IniFile final
{
public:
    /// Nothing, with error set, when the file can't be read or a line is neither a section, a
    /// key, a comment nor empty.
    static std::optional<IniFile> read(const QString& path, QString& error);
    /// The same for text already read.
    static std::optional<IniFile> parse(const QByteArray& text, QString& error);

    /// The value of "Section/Key"; defaultName when the key is absent.
    QString value(const QString& key, const QString& defaultName = {}) const;
    bool contains(const QString& key) const { return m_values.contains(key); }

private:
    QHash<QString, QString> m_values;
};

/// An integer value within [minimum, maximum]; value keeps what it holds when the key is absent, so
/// that a default is written once, where the member is declared. False, with error set, when the
/// value is there but is not such a number.
bool readBoundedInt(const IniFile& file, const QString& key, qint64 minimum, qint64 maximum,
                    qint64& value, QString& error);

/// The same for a member of any integer type or std::chrono::duration.
template <class Value>
bool readBounded(const IniFile& file, const QString& key, qint64 minimum, qint64 maximum,
                 Value& value, QString& error)
{
    if constexpr (requires { value.count(); }) {
        qint64 read = value.count();
        if (!readBoundedInt(file, key, minimum, maximum, read, error))
            return false;
        value = Value(read);
    } else {
        qint64 read = value;
        if (!readBoundedInt(file, key, minimum, maximum, read, error))
            return false;
        value = Value(read);
    }
    return true;
}
