#pragma once

#include <functional>
#include <QString>
#include <QStringList>

class QWidget;

/// The platform's file chooser for computer list files: filters and default extension come from
/// the string table, the first filter is selected, and saving asks before replacing a file.
namespace FileChooser {

enum class Mode
{
    Open,
    Save
};

/// What a chooser is about to show.
struct Request
{
    Mode mode;
    QStringList nameFilters;
    QString defaultSuffix;
};

/// The full path of the chosen file; empty when the user cancelled.
QString chooseListFile(QWidget* parent, Mode mode);

/// Tests answer choosers here: while a handler is set, it gives the path (empty for a cancel)
/// instead of a chooser being shown.
using Handler = std::function<QString(const Request& request)>;
void setHandler(Handler handler);

} // namespace FileChooser
