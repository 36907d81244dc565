#include "core/settings/conffileformat.h"

#include "core/list/ishexstring.h"

#include <algorithm>
#include <QIODevice>

namespace {

// Only ASCII characters can be hex digits.
int hexValue(QChar c)
{
    return c.unicode() < 0x80 ? HexDigitValue(c.toLatin1()) : -1;
}

QString unescapeValue(QStringView text)
{
    if (!text.contains(u'\\'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'\\') {
            out += u'\\';
            ++i;
        } else if (c == u'\\' && i + 3 < text.size() && text[i + 1] == u'x' &&
                   hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
            out += QChar(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

QString escapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c.unicode() < 0x20 && c != u'\t') {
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
    if (numberA.size() != numberB.size())
        return numberA.size() < numberB.size();
    return numberA < numberB;
}

} // namespace

bool ReadConfFile(QIODevice& device, QSettings::SettingsMap& map)
{
    QString content = QString::fromUtf8(device.readAll());
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    QString section;
    for (QStringView line : QStringView(content).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            section = trimmed.sliced(1, trimmed.size() - 2).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        if (key.isEmpty())
            continue;
        const QString fullKey = section.isEmpty() ? key : section + u'/' + key;
        map.insert(fullKey, unescapeValue(line.mid(equals + 1)));
    }
    return true;
}

bool WriteConfFile(QIODevice& device, const QSettings::SettingsMap& map)
{
    // Group the keys by section (the part before the last '/'); keys without one come first.
    QMap<QString, QStringList> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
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

QSettings::Format ConfFileFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(
        QStringLiteral("conf"), ReadConfFile, WriteConfFile, Qt::CaseSensitive);
    return format;
}
