#include "gui/common/filechooser.h"

#include "core/strings/stringtable.h"
#include "core/xmlfile/filefilter.h"

#include <QFileDialog>

namespace {

FileChooser::Handler& handler()
{
    static FileChooser::Handler instance;
    return instance;
}

} // namespace

namespace FileChooser {

QString chooseListFile(QWidget* parent, Mode mode)
{
    const Request request{mode, nameFiltersFromFilterText(loadString(StringId::IDS_FILE_FILTER)),
                          loadString(StringId::IDS_FILE_EXT)};
    if (handler())
        return handler()(request);

    QFileDialog dialog(parent);
    // Opening does not insist on an existing file: a missing one simply holds no computers.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(mode == Mode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setNameFilters(request.nameFilters);
    if (!request.nameFilters.isEmpty())
        dialog.selectNameFilter(request.nameFilters.first());
    dialog.setDefaultSuffix(request.defaultSuffix);
    // The chooser's confirmation before replacing an existing file stays on.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace FileChooser
