#include "gui/list/computerlistdialog.h"

#include "core/list/computerimport.h"
#include "core/list/entryrules.h"
#include "core/net/networkwatcher.h"
#include "core/settings/appsettings.h"
#include "core/settings/computerlist.h"
#include "core/settings/profilestore.h"
#include "core/settings/storeeditlock.h"
#include "core/settings/storewatcher.h"
#include "core/strings/stringtable.h"
#include "core/xmlfile/listfile.h"
#include "gui/common/dialogparts.h"
#include "gui/common/filechooser.h"
#include "gui/common/messagebox.h"
#include "gui/list/addcomputerdialog.h"
#include "gui/list/computerlistview.h"
#include "gui/list/scandialog.h"

#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column
{
    ColName,
    ColMAC,
    ColSN,
    ColumnCount
};

// Fixed widths of the name and MAC columns; the SN column takes the rest of the list's width.
constexpr int kNameColumnWidth = 80;
constexpr int kMACColumnWidth = 140;

// Sizes of the classic dialog template, in dialog units: a quarter of the font's average character
// width across, an eighth of its height down. Sizing by the font keeps room for Chinese text.
QSize dialogUnits(const QWidget* widget, int x, int y)
{
    const QFontMetrics metrics(widget->font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    return {x * average / 4, y * metrics.height() / 8};
}

// A MAC or an SN that the list cannot read (an import may bring one) carries a warning sign in its
// cell, and its tool tip says what is wrong; a mended cell loses both. Cells without a mark are
// left alone, and the sign is fetched from the style only once one is needed: a long list has
// many rows, most of them readable.
// A row's options ride on its name cell, unseen, so that they go wherever the row goes.
constexpr int kOptionsRole = Qt::UserRole + 1;

void keepOptions(QTableWidgetItem* nameItem, const DeliveryOptions& options)
{
    if (nameItem)
        nameItem->setData(kOptionsRole, options.isEmpty()
                                            ? QVariant()
                                            : QVariant(formatDeliveryOptions(options)));
}

void markUnreadable(QTableWidgetItem* macItem, QTableWidgetItem* snItem, const ComputerEntry& entry,
                    QIcon& warning, const QWidget* owner)
{
    const UnreadableFields unreadable = unreadableFieldsOf(entry);
    const auto mark = [&](QTableWidgetItem* item, bool flagged, StringId reason) {
        if (flagged) {
            if (warning.isNull())
                warning =
                    owner->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, owner);
            item->setIcon(warning);
            item->setToolTip(loadString(reason));
        } else if (!item->toolTip().isEmpty()) {
            item->setIcon(QIcon());
            item->setToolTip(QString());
        }
    };
    mark(macItem, unreadable.mac, StringId::IDS_UNREADABLE_MAC);
    mark(snItem, unreadable.sn, StringId::IDS_UNREADABLE_SN);
}

NetworkWatcher& noNetwork()
{
    static NoNetworkWatcher watcher;
    return watcher;
}

} // namespace

CComputerListDialog::CComputerListDialog(ProfileStore& store, QWidget* parent)
    : CComputerListDialog(store, noNetwork(), parent)
{}

CComputerListDialog::CComputerListDialog(ProfileStore& store, NetworkWatcher& watcher,
                                         QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
    , m_store(store)
    , m_watcher(watcher)
{
    setObjectName(QStringLiteral("computerListDialog"));
    setWindowTitle(loadString(StringId::TXT_LIST_CAPTION));

    auto* listLabel = new QLabel(loadString(StringId::TXT_LIST_COMPUTERS), this);
    m_listComputer = new ComputerListView(this);
    m_listComputer->setObjectName(QStringLiteral("computerList"));
    listLabel->setBuddy(m_listComputer);

    auto* okButton = makeButton(StringId::TXT_LIST_OK, QStringLiteral("okButton"), this);
    okButton->setDefault(true);
    auto* cancelButton =
        makeButton(StringId::TXT_LIST_CANCEL, QStringLiteral("cancelButton"), this);
    auto* addButton = makeButton(StringId::TXT_LIST_ADD, QStringLiteral("addButton"), this);
    auto* addFromNetworkButton = makeButton(StringId::TXT_LIST_ADD_FROM_NETWORK,
                                            QStringLiteral("addFromNetworkButton"), this);
    m_btnEdit = makeButton(StringId::TXT_LIST_EDIT, QStringLiteral("editButton"), this);
    m_btnDelete = makeButton(StringId::TXT_LIST_DELETE, QStringLiteral("deleteButton"), this);
    auto* importButton =
        makeButton(StringId::TXT_LIST_IMPORT, QStringLiteral("importButton"), this);
    auto* exportButton =
        makeButton(StringId::TXT_LIST_EXPORT, QStringLiteral("exportButton"), this);

    // The list on the left; on the right OK and Cancel at the top, the row commands below them
    // and the file commands at the bottom.
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(okButton);
    buttonColumn->addWidget(cancelButton);
    buttonColumn->addSpacing(dialogUnits(this, 0, 12).height());
    buttonColumn->addWidget(addButton);
    buttonColumn->addWidget(addFromNetworkButton);
    buttonColumn->addWidget(m_btnEdit);
    buttonColumn->addWidget(m_btnDelete);
    buttonColumn->addStretch(1);
    buttonColumn->addWidget(importButton);
    buttonColumn->addWidget(exportButton);
    auto* layout = new QGridLayout(this);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(m_listComputer, 1, 0);
    layout->addLayout(buttonColumn, 1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The classic tab order: OK, Cancel, the list, then Delete, Add, Import, Export and Edit;
    // adding from the network comes right after Add.
    setTabOrder(okButton, cancelButton);
    setTabOrder(cancelButton, m_listComputer);
    setTabOrder(m_listComputer, m_btnDelete);
    setTabOrder(m_btnDelete, addButton);
    setTabOrder(addButton, addFromNetworkButton);
    setTabOrder(addFromNetworkButton, importButton);
    setTabOrder(importButton, exportButton);
    setTabOrder(exportButton, m_btnEdit);

    connect(okButton, &QPushButton::clicked, this, &CComputerListDialog::onOK);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(addButton, &QPushButton::clicked, this, &CComputerListDialog::onAdd);
    connect(addFromNetworkButton, &QPushButton::clicked, this,
            &CComputerListDialog::onAddFromNetwork);
    connect(m_btnEdit, &QPushButton::clicked, this, &CComputerListDialog::onEdit);
    connect(m_btnDelete, &QPushButton::clicked, this, &CComputerListDialog::onDelete);
    connect(importButton, &QPushButton::clicked, this, &CComputerListDialog::onImport);
    connect(exportButton, &QPushButton::clicked, this, &CComputerListDialog::onExport);

    m_storeWatcher = new StoreWatcher(m_store, this);
    onInitDialog();
}

CComputerListDialog::~CComputerListDialog() = default;

void CComputerListDialog::onInitDialog()
{
    initListColumns();
    // A plain report: whole rows, grid lines, one row at a time, no sorting and no editing in
    // place; Tab leaves the list instead of walking its cells.
    m_listComputer->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listComputer->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listComputer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listComputer->setShowGrid(true);
    m_listComputer->setSortingEnabled(false);
    m_listComputer->setWordWrap(false);
    m_listComputer->setTabKeyNavigation(false);
    m_listComputer->setCornerButtonEnabled(false);
    // Compact rows of one height: a long list then lays out without measuring every row.
    QHeaderView* rows = m_listComputer->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_listComputer->fontMetrics().height() + 6);

    connect(m_listComputer->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CComputerListDialog::updateButtonStates);
    connect(m_listComputer->model(), &QAbstractItemModel::rowsRemoved, this,
            &CComputerListDialog::updateButtonStates);

    loadComputerList();
    updateButtonStates();
    m_listComputer->setFocus();
}

void CComputerListDialog::initListColumns()
{
    m_listComputer->setColumnCount(ColumnCount);
    m_listComputer->setHorizontalHeaderLabels({loadString(StringId::IDS_COL_NAME),
                                               loadString(StringId::IDS_COL_MAC),
                                               loadString(StringId::IDS_COL_SN)});
    QHeaderView* header = m_listComputer->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    // The template's widths, widened where a header would not fit (a large font).
    const int nameWidth = qMax(kNameColumnWidth, header->sectionSizeHint(ColName));
    const int macWidth = qMax(kMACColumnWidth, header->sectionSizeHint(ColMAC));
    m_listComputer->setColumnWidth(ColName, nameWidth);
    m_listComputer->setColumnWidth(ColMAC, macWidth);

    // The template's size, widened if the SN column's header would not fit beside the other two.
    const int frame = 2 * m_listComputer->frameWidth();
    const int scrollBar =
        m_listComputer->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_listComputer);
    const int needed = nameWidth + macWidth + header->sectionSizeHint(ColSN) + scrollBar + frame;
    const QSize templateSize = dialogUnits(this, 240, 156);
    m_listComputer->setMinimumSize(qMax(templateSize.width(), needed), templateSize.height());
}

void CComputerListDialog::loadComputerList()
{
    m_listComputer->setRowCount(0);
    // The watcher has just read the store afresh.
    m_listAtOpen = m_storeWatcher->list();
    appendRows(m_listAtOpen);
    if (m_listComputer->rowCount() > 0) {
        m_listComputer->selectionModel()->select(m_listComputer->model()->index(0, ColName),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
}

bool CComputerListDialog::saveComputerList()
{
    ComputerList entries;
    const int count = m_listComputer->rowCount();
    entries.reserve(count);
    for (int rowIndex = 0; rowIndex < count; ++rowIndex)
        entries.append(entryAt(rowIndex));
    if (!writeComputerList(m_store, entries))
        return false;
    // The default goes with its computer, so that nothing names a computer no longer listed.
    const QString defaultName = computerDefault(m_store);
    if (!defaultName.isEmpty() && !computerNameExists(defaultName))
        return setComputerDefault(m_store, QString());
    return true;
}

void CComputerListDialog::updateButtonStates()
{
    const bool selected = selectedRow() >= 0;
    m_btnDelete->setEnabled(selected);
    m_btnEdit->setEnabled(selected);
}

int CComputerListDialog::setComputerItem(int rowIndex, const QString& name, const QString& mac,
                                         const QString& sn, const DeliveryOptions& options)
{
    if (rowIndex < 0) {
        rowIndex = m_listComputer->rowCount();
        m_listComputer->insertRow(rowIndex);
    } else if (rowIndex >= m_listComputer->rowCount()) {
        return -1;
    }
    const QString* const texts[] = {&name, &mac, &sn};
    for (int column = 0; column < ColumnCount; ++column) {
        if (QTableWidgetItem* item = m_listComputer->item(rowIndex, column))
            item->setText(*texts[column]);
        else
            m_listComputer->setItem(rowIndex, column, new QTableWidgetItem(*texts[column]));
    }
    keepOptions(m_listComputer->item(rowIndex, ColName), options);
    QIcon warning;
    markUnreadable(m_listComputer->item(rowIndex, ColMAC), m_listComputer->item(rowIndex, ColSN),
                   {name, mac, sn}, warning, m_listComputer);
    return rowIndex;
}

bool CComputerListDialog::computerNameExists(const QString& name) const
{
    const int count = m_listComputer->rowCount();
    for (int rowIndex = 0; rowIndex < count; ++rowIndex) {
        if (cellText(rowIndex, ColName) == name)
            return true;
    }
    return false;
}

void CComputerListDialog::onAdd()
{
    addThroughEntryDialog({}, {});
}

void CComputerListDialog::onAddFromNetwork()
{
    ComputerList rows;
    for (int rowIndex = 0; rowIndex < m_listComputer->rowCount(); ++rowIndex)
        rows.append(entryAt(rowIndex));
    CScanDialog scan(m_watcher, rows, this);
    if (scan.exec() != QDialog::Accepted)
        return;
    const ScannedDevice device = scan.chosenDevice();
    // A device without a host name is named by its address until the user names it.
    addThroughEntryDialog(device.hostName.isEmpty() ? QString::fromLatin1(device.address)
                                                    : device.hostName,
                          formatMacAddress(device.mac));
}

void CComputerListDialog::addThroughEntryDialog(const QString& name, const QString& mac)
{
    CAddComputerDialog dlg(CAddComputerDialog::AddMode, this,
                           [this](const QString& name) { return computerNameExists(name); });
    dlg.m_name = name;
    dlg.m_mac = mac;
    if (dlg.exec() != QDialog::Accepted)
        return;
    const int rowIndex = setComputerItem(-1, dlg.m_name, dlg.m_mac, dlg.m_snCode, dlg.m_options);
    if (rowIndex >= 0)
        chooseRow(rowIndex);
}

void CComputerListDialog::onEdit()
{
    const int rowIndex = selectedRow();
    if (rowIndex < 0)
        return;
    const ComputerEntry entry = entryAt(rowIndex);
    CAddComputerDialog dlg(CAddComputerDialog::EditMode, this);
    dlg.m_name = entry.name;
    dlg.m_mac = entry.mac;
    dlg.m_snCode = entry.sn;
    dlg.m_options = entry.options;
    if (dlg.exec() != QDialog::Accepted)
        return;
    setComputerItem(rowIndex, dlg.m_name, dlg.m_mac, dlg.m_snCode, dlg.m_options);
    m_listComputer->setFocus();
}

void CComputerListDialog::onDelete()
{
    const int rowIndex = selectedRow();
    if (rowIndex < 0)
        return;
    m_listComputer->removeRow(rowIndex);
    // The row that followed takes the place; after the last row, the new last one.
    const int count = m_listComputer->rowCount();
    if (count > 0)
        chooseRow(qMin(rowIndex, count - 1));
    updateButtonStates();
}

void CComputerListDialog::onImport()
{
    const QString path = FileChooser::chooseListFile(this, FileChooser::Mode::Open);
    if (path.isEmpty())
        return;
    // A file that cannot be read as a list file brings no computers.
    const ComputerList imported =
        importableComputers(readListFile(path).value_or(ComputerList()), listedNames());
    appendRows(imported);
    if (m_listComputer->rowCount() > 0)
        chooseRow(0);
    // An import is quiet unless it brought entries that need the user's hand.
    if (const qsizetype unreadable = countUnreadable(imported); unreadable > 0) {
        MessageBox::show(
            this, loadString(StringId::IDS_IMPORT_UNREADABLE).arg(imported.size()).arg(unreadable),
            MessageIcon::Exclamation);
    }
}

void CComputerListDialog::onExport()
{
    const QString path = FileChooser::chooseListFile(this, FileChooser::Mode::Save);
    if (path.isEmpty())
        return;
    ComputerList rows;
    const int count = m_listComputer->rowCount();
    for (int rowIndex = 0; rowIndex < count; ++rowIndex)
        rows.append(entryAt(rowIndex));
    if (!saveListFile(path, rows)) {
        MessageBox::show(
            this, loadString(StringId::IDS_EXPORT_FAILED).arg(QDir::toNativeSeparators(path)),
            MessageIcon::Error);
    }
}

void CComputerListDialog::onOK()
{
    // Another program's save since the editor opened (orbeck-cli, say) is replaced only when the
    // user says so, and asked about at every OK until then: nothing is lost silently.
    std::optional<StoreEditLock> lock(std::in_place, m_store.fileName());
    // A store that is gone or unreadable holds no one's change to lose.
    const bool stored = QFileInfo(m_store.fileName()).isFile();
    if (stored)
        m_storeWatcher->checkNow();
    if (stored && m_storeWatcher->list() != m_listAtOpen) {
        lock.reset(); // not held while the question waits
        if (MessageBox::ask(this, StringId::IDS_LIST_CHANGED_ON_DISK, MessageIcon::Exclamation,
                            {StringId::TXT_LIST_REPLACE, StringId::TXT_LIST_BACK_TO_EDITOR}) != 0)
            return;
        lock.emplace(m_store.fileName());
    }
    // A store that cannot be written keeps the editor open, so that no change is lost.
    if (!saveComputerList()) {
        MessageBox::show(this,
                         loadString(StringId::IDS_SAVE_LIST_FAILED)
                             .arg(QDir::toNativeSeparators(m_store.fileName())),
                         MessageIcon::Error);
        return;
    }
    accept();
}

void CComputerListDialog::appendRows(const ComputerList& entries)
{
    if (entries.isEmpty())
        return;
    const int first = m_listComputer->rowCount();
    QIcon warning;
    m_listComputer->setRowCount(first + static_cast<int>(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const ComputerEntry& entry = entries[i];
        auto* nameItem = new QTableWidgetItem(entry.name);
        keepOptions(nameItem, entry.options);
        m_listComputer->setItem(first + i, ColName, nameItem);
        auto* macItem = new QTableWidgetItem(entry.mac);
        auto* snItem = new QTableWidgetItem(entry.sn);
        // Marked before they join the list, which then draws them once.
        markUnreadable(macItem, snItem, entry, warning, m_listComputer);
        m_listComputer->setItem(first + i, ColMAC, macItem);
        m_listComputer->setItem(first + i, ColSN, snItem);
    }
}

QString CComputerListDialog::cellText(int rowIndex, int column) const
{
    const QTableWidgetItem* item = m_listComputer->item(rowIndex, column);
    return item ? item->text() : QString();
}

ComputerEntry CComputerListDialog::entryAt(int rowIndex) const
{
    ComputerEntry entry{cellText(rowIndex, ColName), cellText(rowIndex, ColMAC),
                        cellText(rowIndex, ColSN)};
    if (const QTableWidgetItem* item = m_listComputer->item(rowIndex, ColName))
        entry.options = parseDeliveryOptions(item->data(kOptionsRole).toString());
    return entry;
}

QSet<QString> CComputerListDialog::listedNames() const
{
    QSet<QString> names;
    const int count = m_listComputer->rowCount();
    names.reserve(count);
    for (int rowIndex = 0; rowIndex < count; ++rowIndex)
        names.insert(cellText(rowIndex, ColName));
    return names;
}

int CComputerListDialog::selectedRow() const
{
    const QModelIndexList rows = m_listComputer->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CComputerListDialog::chooseRow(int rowIndex)
{
    const QModelIndex index = m_listComputer->model()->index(rowIndex, ColName);
    m_listComputer->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    m_listComputer->scrollTo(index, QAbstractItemView::EnsureVisible);
    m_listComputer->setFocus();
}
