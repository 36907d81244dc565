#pragma once

#include "core/wake/poweron.h"
#include "gui/common/backgroundjob.h"

#include <chrono>
#include <QDialog>
#include <QIcon>

class HttpPoster;
class NetworkWatcher;
class PacketSender;
class ProfileStore;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTimer;

/// The main window: pick a computer of the stored list and power it on, edit the list, open the
/// product page; the About box is in its context menu. A line under the picker tells whether the
/// chosen computer is online, refreshed every few seconds while the window shows (a minimised
/// window gets Qt's hide event, so it counts as hidden), and after a press how it went.
class COrbeckDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit COrbeckDlg(ProfileStore& store, QWidget* parent = nullptr);
    /// The same window reaching the network through the given senders (tests pass stand-ins).
    /// These two never look at the local networks: the status line says "未知".
    COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
               QWidget* parent = nullptr);
    /// The window that watches the local networks through watcher: the program passes the real
    /// ones, tests stand-ins.
    COrbeckDlg(ProfileStore& store, NetworkWatcher& watcher, QWidget* parent = nullptr);
    COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
               NetworkWatcher& watcher, QWidget* parent = nullptr);
    ~COrbeckDlg() override;
    Q_DISABLE_COPY_MOVE(COrbeckDlg)

    /// Appends the listed computers to the picker and selects the stored default. Does not clear
    /// the picker first.
    void FillComputerCombo();
    /// Enables "开机" exactly when a computer is chosen.
    void UpdatePowerOnButton();

    const QString& computerName() const { return m_strComputerName; }

public slots:
    void OnPowerOn();
    void OnEditList();
    void OnLearnMore();
    void OnAbout();
    void OnSettings();

public:
    /// How often the status line is refreshed while the window shows.
    static constexpr std::chrono::milliseconds kStatusInterval{5000};
    /// How long the line keeps telling how a press went before the status comes back.
    static constexpr std::chrono::milliseconds kOutcomeHold{15000};
    /// How long the line waits for a computer to answer after a local wake.
    static constexpr std::chrono::seconds kWakeWait{120};

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog();
    /// Follows saves of the store by other programs (orbeck-cli) into the picker.
    void WatchStore();
    void OnStoreChanged();
    void OnComputerSelEndOk();
    void UpdateData();
    /// The message a press ends with, if any.
    void ShowOutcome(const PowerOnOutcome& outcome);
    /// Starts a status check of the chosen computer, unless a check or a wait runs or the line
    /// still tells how a press went.
    void RefreshStatus();
    /// Drops whatever the line shows or waits for, and checks the chosen computer afresh.
    void RestartStatus();
    /// The line tells what a press did, waits after a local wake.
    void ShowPressOnLine(const PowerOnOutcome& outcome);
    void SetStatusText(const QString& text);

    ProfileStore& m_store;
    NetworkWatcher& m_watcher;
    PowerOnFlow m_powerOn;
    QIcon m_icon;
    QString m_strComputerName;
    QPushButton* m_btnPowerOn = nullptr;
    QComboBox* m_comboComputer = nullptr;
    QFileSystemWatcher* m_storeWatcher = nullptr;
    /// A press waits in a local event loop; a second press must not start inside it.
    bool m_bPowerOnRunning = false;
    QLabel* m_labelStatus = nullptr;
    /// Only while the list is empty: where computers are added.
    QLabel* m_labelEmptyHint = nullptr;
    QTimer* m_statusTimer = nullptr;
    /// While set, the line keeps what a press did.
    std::chrono::steady_clock::time_point m_holdOutcomeUntil{};
    /// Last member: its thread is joined before anything it reports to goes.
    BackgroundJob m_job{this};
};
