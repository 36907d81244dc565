#include "app/stringtable.h"

#include <QFile>
#include <QHash>

namespace {

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'r')
            out += u'\r';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'\\')
            out += u'\\';
        else
            out += c, out += next;
    }
    return out;
}

QHash<int, QString> loadTable()
{
    QHash<int, QString> table;
    QFile file(QStringLiteral(":/strings.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString content = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(content).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fields = line.split(u'\t');
        if (fields.size() != 3)
            continue;
        bool ok = false;
        const int number = fields[1].toInt(&ok);
        if (ok)
            table.insert(number, unescape(fields[2]));
    }
    return table;
}

} // namespace

QString LoadString(StringId id)
{
    static const QHash<int, QString> table = loadTable();
    return table.value(static_cast<int>(id));
}

const QList<StringId>& AllStringIds()
{
    using enum StringId;
    static const QList<StringId> ids{
        IDS_ABOUTBOX,       IDS_FILE_FILTER,     IDS_FILE_EXT,       IDS_COL_NAME,
        IDS_COL_MAC,        IDS_COL_SN,          IDS_BAD_SN,         IDS_BAD_MAC,
        IDS_COMPANY_KEY,    IDS_SN_TIP,          IDS_DUPLICATE_NAME, IDS_WAKE_FAILED,
        IDS_WAKE_SENT,      IDS_REPLY_SUCCESS,   IDS_REPLY_ERROR,    IDS_TEXT_TOO_LONG,
        IDS_NAME_HAS_COMMA, IDS_SN_HAS_COMMA,    IDS_EXPORT_FAILED,  IDS_SAVE_LIST_FAILED,
        TXT_MAIN_CAPTION,   TXT_MAIN_POWER_ON,   TXT_MAIN_CANCEL,    TXT_MAIN_COMPUTERS,
        TXT_MAIN_EDIT_LIST, TXT_MAIN_LEARN_MORE, TXT_ABOUT_CAPTION,  TXT_ABOUT_TEXT,
        TXT_ABOUT_OK,       TXT_LIST_CAPTION,    TXT_LIST_OK,        TXT_LIST_CANCEL,
        TXT_LIST_COMPUTERS, TXT_LIST_DELETE,     TXT_LIST_ADD,       TXT_LIST_IMPORT,
        TXT_LIST_EXPORT,    TXT_LIST_EDIT,       TXT_ENTRY_CAPTION,  TXT_ENTRY_OK,
        TXT_ENTRY_CANCEL,   TXT_ENTRY_NAME,      TXT_ENTRY_SN,       TXT_ENTRY_MAC,
    };
    return ids;
}
