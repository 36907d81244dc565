/*
 * Turns a settings map into INI-like UTF-8 text and back, through two callbacks that QSettings
 * runs for the format registered at the end. In the map a section and its key are joined by '/';
 * the reader builds that form from what parseConfText yields, and the writer cuts it apart again.
 * Escaping happens only in the writer, just before a value goes on its line.
 */
#include "core/settings/conffileformat.h"

#include "base/conftext.h"

#include <algorithm>
#include <QIODevice>

namespace {

QString escapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Doubled, so that a value holding the literal text \x0A does not come back as a line
        // break.
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c.unicode() < 0x20 && c != u'\t') {
            // A line feed is 10: "a" in base 16, then "A", padded to "0A", since the format wants
            // exactly two digits.
            out += QStringLiteral("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

// Computer2 before Computer10: a trailing number compares as a number, so the file reads in order.
bool naturalLess(QStringView a, QStringView b)
{
    auto split = [](QStringView s) {
        qsizetype digits = s.size();
        while (digits > 0 && s[digits - 1].isDigit())
            --digits;
        return std::pair{s.left(digits), s.mid(digits)};
    };
    const auto [prefixA, numberA] = split(a);
    const auto [prefixB, numberB] = split(b);
    if (prefixA != prefixB || numberA.isEmpty() || numberB.isEmpty())
        return a < b;
    // Lengths first, then digits as text: 2 comes before 10 with no conversion that a long number
    // could overflow.
    if (numberA.size() != numberB.size())
        return numberA.size() < numberB.size();
    return numberA < numberB;
}

} // namespace

bool readConfFile(QIODevice& device, QSettings::SettingsMap& map)
{
    const QByteArray content = device.readAll();
    for (const ConfValue& value : parseConfText(
             std::string_view(content.constData(), static_cast<size_t>(content.size())))) {
        const QString key = QString::fromStdString(value.key);
        const QString fullKey =
            value.section.empty() ? key : QString::fromStdString(value.section) + u'/' + key;
        // When a full key turns up twice, the later value replaces the earlier.
        map.insert(fullKey, QString::fromStdString(value.value));
    }
    return true;
}

bool writeConfFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Group the keys by section (the part before the last '/'); keys without one come first.
    QMap<QString, QStringList> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The last slash counts, so "A/B/Name" goes under [A/B] as Name.
        const qsizetype slash = it.key().lastIndexOf(u'/');
        sections[slash < 0 ? QString() : it.key().left(slash)].append(it.key());
    }
    QString out;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (!it.key().isEmpty()) {
            if (!out.isEmpty())
                out += u'\n';
            out += u'[' + it.key() + QStringLiteral("]\n");
        }
        std::sort(it->begin(), it->end(), naturalLess);
        for (const QString& fullKey : std::as_const(*it)) {
            const QString key = it.key().isEmpty() ? fullKey : fullKey.mid(it.key().size() + 1);
            out += key + u'=' + escapeValue(map.value(fullKey).toString()) + u'\n';
        }
    }
    const QByteArray bytes = out.toUtf8();
    return device.write(bytes) == bytes.size();
}

QSettings::Format confFileFormat()
{
    // Registered once, at the first call: each registerFormat() call takes another of QSettings'
    // few custom format slots.
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), readConfFile, writeConfFile, Qt::CaseSensitive);
    return format;
}
