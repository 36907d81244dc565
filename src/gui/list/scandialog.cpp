/*
 * Runs a network scan in a background job while the dialog is open and lets the user pick one
 * found device that is not listed yet. The first showing starts a scan, and its result replaces
 * both the device vector and the table rows, so a row number indexes either. Selection changes and
 * scan state together decide which buttons work. A choice is stored before the dialog accepts, for
 * the caller to fetch afterwards. Closing or destroying the dialog stops the job first, because
 * its callbacks use the dialog's members.
 */
#include "gui/list/scandialog.h"

#include "core/net/networkwatcher.h"
#include "core/strings/stringtable.h"
#include "gui/common/dialogparts.h"

#include <algorithm>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>

namespace {

// The order must match the header labels and the texts built for each row, since both are placed
// by position.
enum Column
{
    ColAddress,
    ColMAC,
    ColHost,
    ColListed,
    ColumnCount
};

} // namespace

CScanDialog::CScanDialog(NetworkWatcher& watcher, ComputerList listed, QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
    , m_watcher(watcher)
    , m_listed(std::move(listed))
{
    setObjectName(QStringLiteral("scanDialog"));
    setWindowTitle(loadString(StringId::TXT_SCAN_CAPTION));

    auto* listLabel = new QLabel(loadString(StringId::TXT_SCAN_DEVICES), this);
    m_listDevices = new QTableWidget(this);
    m_listDevices->setObjectName(QStringLiteral("deviceList"));
    listLabel->setBuddy(m_listDevices);
    m_listDevices->setColumnCount(ColumnCount);
    m_listDevices->setHorizontalHeaderLabels(
        {loadString(StringId::IDS_SCAN_COL_ADDRESS), loadString(StringId::IDS_SCAN_COL_MAC),
         loadString(StringId::IDS_SCAN_COL_HOST), loadString(StringId::IDS_SCAN_COL_LISTED)});
    m_listDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listDevices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listDevices->setTabKeyNavigation(false);
    m_listDevices->setWordWrap(false);
    m_listDevices->verticalHeader()->hide();
    QHeaderView* header = m_listDevices->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionsClickable(false);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sized by the font so that it grows with it: with digits 7 pixels wide and a font height of
    // 16, the minimum is 490 by 224.
    const QFontMetrics metrics(font());
    m_listDevices->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('0')) * 70,
                                  metrics.height() * 14);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("scanProgress"));
    m_progress->setTextVisible(false);
    m_labelState = new QLabel(this);
    m_labelState->setObjectName(QStringLiteral("scanState"));

    m_btnAdd = makeButton(StringId::TXT_SCAN_ADD, QStringLiteral("addButton"), this);
    m_btnAdd->setDefault(true);
    m_btnRescan = makeButton(StringId::TXT_SCAN_RESCAN, QStringLiteral("rescanButton"), this);
    auto* cancelButton =
        makeButton(StringId::TXT_SCAN_CANCEL, QStringLiteral("cancelButton"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_labelState, 1);
    buttons->addWidget(m_btnAdd);
    buttons->addWidget(m_btnRescan);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listLabel);
    layout->addWidget(m_listDevices, 1);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    setTabOrder(m_listDevices, m_btnAdd);
    setTabOrder(m_btnAdd, m_btnRescan);
    setTabOrder(m_btnRescan, cancelButton);

    connect(m_btnAdd, &QPushButton::clicked, this, &CScanDialog::onChoose);
    connect(m_btnRescan, &QPushButton::clicked, this, &CScanDialog::onRescan);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_listDevices, &QTableWidget::cellDoubleClicked, this, &CScanDialog::onChoose);
    connect(m_listDevices->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CScanDialog::updateButtons);
    updateButtons();
}

// Covers destruction without done(); the job's callbacks capture this, so it is stopped while the
// members still exist.
CScanDialog::~CScanDialog()
{
    m_job.stop();
}

void CScanDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog hidden and shown again keeps its results; only the button scans anew.
    if (!m_started) {
        m_started = true;
        onRescan();
    }
}

// Accept, reject and Esc all come through here, so no way of closing skips the stop.
void CScanDialog::done(int result)
{
    m_job.stop();
    QDialog::done(result);
}

void CScanDialog::onRescan()
{
    // Cleared before the rows: a selection change during their removal then finds no device behind
    // the old row number, and chosenRow() answers -1.
    m_devices.clear();
    m_listDevices->setRowCount(0);
    // An empty range makes the bar show plain activity until the first progress report brings a
    // total.
    m_progress->setRange(0, 0);
    m_labelState->setText(loadString(StringId::IDS_SCAN_SCANNING));
    m_job.start([this](std::stop_token stop) {
        const ScanResult result = m_watcher.scan(
            m_listed,
            [this](int done, int total) {
                // The bar is changed in the posted handler, not in the scan's callback, because Qt
                // allows widget access only from the GUI thread.
                m_job.post([this, done, total] {
                    m_progress->setRange(0, total);
                    m_progress->setValue(done);
                });
            },
            stop);
        // The result is captured by value, as the local one ends with this function.
        m_job.finish([this, result] { showResult(result); });
    });
    updateButtons();
}

void CScanDialog::showResult(const ScanResult& result)
{
    // Ends the busy display with a full bar, even when the scan reported no progress.
    m_progress->setRange(0, 1);
    m_progress->setValue(1);
    m_devices = result.devices;
    m_labelState->setText(result.networkUp
                              ? loadString(StringId::IDS_SCAN_FOUND).arg(m_devices.size())
                              : loadString(StringId::IDS_SCAN_NO_NETWORK));
    m_listDevices->setRowCount(static_cast<int>(m_devices.size()));
    for (int row = 0; row < m_devices.size(); ++row) {
        const ScannedDevice& device = m_devices[row];
        const QString texts[ColumnCount] = {
            QString::fromLatin1(device.address), formatMacAddress(device.mac), device.hostName,
            device.isListed() ? loadString(StringId::IDS_SCAN_LISTED_AS).arg(device.listedName)
                              : QString()};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            // A listed device is shown, greyed, and cannot be chosen: it is in the list already.
            if (device.isListed()) {
                // Leaves out the enabled and selectable flags, on every cell of the row.
                item->setFlags(Qt::ItemNeverHasChildren);
                item->setToolTip(
                    loadString(StringId::IDS_SCAN_ALREADY_LISTED).arg(device.listedName));
            }
            m_listDevices->setItem(row, column, item);
        }
    }
    // Preselects the first device that can be added: with two listed devices ahead of it, row 2.
    // When all are listed, nothing is selected.
    const auto firstNew =
        std::find_if(m_devices.cbegin(), m_devices.cend(),
                     [](const ScannedDevice& device) { return !device.isListed(); });
    if (firstNew != m_devices.cend()) {
        m_listDevices->selectRow(static_cast<int>(firstNew - m_devices.cbegin()));
        m_listDevices->setFocus();
    }
    updateButtons();
}

int CScanDialog::chosenRow() const
{
    const QModelIndexList rows = m_listDevices->selectionModel()->selectedRows();
    // The row is checked against the vector before it is used as an index.
    if (rows.isEmpty() || rows.first().row() >= m_devices.size() ||
        m_devices[rows.first().row()].isListed())
        return -1;
    return rows.first().row();
}

void CScanDialog::updateButtons()
{
    const bool scanning = m_job.isRunning();
    m_btnRescan->setEnabled(!scanning);
    m_btnAdd->setEnabled(!scanning && chosenRow() >= 0);
}

void CScanDialog::onChoose()
{
    // Checked again here because a double click arrives without passing the Add button's enabled
    // state.
    const int row = chosenRow();
    if (m_job.isRunning() || row < 0)
        return;
    m_chosen = m_devices[row];
    accept();
}
