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
    /// Nothing, with strError set, when the file can't be read or a line is neither a section, a
    /// key, a comment nor empty.
    static std::optional<IniFile> read(const QString& strPath, QString& strError);
    /// The same for text already read.
    static std::optional<IniFile> parse(const QByteArray& text, QString& strError);

    /// The value of "Section/Key"; strDefault when the key is absent.
    QString value(const QString& strKey, const QString& strDefault = {}) const;
    bool contains(const QString& strKey) const { return m_values.contains(strKey); }

private:
    QHash<QString, QString> m_values;
};

/// An integer value within [nMin, nMax]; value keeps what it holds when the key is absent, so that
/// a default is written once, where the member is declared. False, with strError set, when the
/// value is there but is not such a number.
bool ReadBoundedInt(const IniFile& file, const QString& strKey, qint64 nMin, qint64 nMax,
                    qint64& nValue, QString& strError);

/// The same for a member of any integer type or std::chrono::duration.
template <class Value>
bool ReadBounded(const IniFile& file, const QString& strKey, qint64 nMin, qint64 nMax, Value& value,
                 QString& strError)
{
    if constexpr (requires { value.count(); }) {
        qint64 nRead = value.count();
        if (!ReadBoundedInt(file, strKey, nMin, nMax, nRead, strError))
            return false;
        value = Value(nRead);
    } else {
        qint64 nRead = value;
        if (!ReadBoundedInt(file, strKey, nMin, nMax, nRead, strError))
            return false;
        value = Value(nRead);
    }
    return true;
}
