#pragma once

#include "core/list/computerentry.h"
#include "core/net/networkscan.h"
#include "gui/common/backgroundjob.h"

#include <QDialog>

class NetworkWatcher;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

/// "从网络添加电脑": scans the local networks as soon as it shows and lists the devices found,
/// with their address, MAC, host name and whether the list has them already. Choosing one that is
/// not listed (Add, Enter or a double click) accepts the dialog; chosenDevice() then tells which.
/// The scan runs on a worker thread, stopped and joined when the dialog ends.
class CScanDialog final : public QDialog
{
    Q_OBJECT
public:
    CScanDialog(NetworkWatcher& watcher, ComputerList listed, QWidget* parent = nullptr);
    ~CScanDialog() override;
    Q_DISABLE_COPY_MOVE(CScanDialog)

    const ScannedDevice& chosenDevice() const { return m_chosen; }
    bool isScanning() const { return m_job.isRunning(); }

public slots:
    void onRescan();
    void onChoose();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showResult(const ScanResult& result);
    void updateButtons();
    /// The selected device when it may be added; -1 when none is selected or it is listed.
    int chosenRow() const;

    NetworkWatcher& m_watcher;
    const ComputerList m_listed;
    QList<ScannedDevice> m_devices;
    ScannedDevice m_chosen;
    QTableWidget* m_listDevices = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_labelState = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnRescan = nullptr;
    bool m_started = false;
    /// Last member: its thread is joined before anything it reports to goes.
    BackgroundJob m_job{this};
};
