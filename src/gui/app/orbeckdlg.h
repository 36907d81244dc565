#pragma once

#include "core/wake/poweron.h"

#include <QDialog>
#include <QIcon>

class HttpPoster;
class NetworkWatcher;
class PacketSender;
class ProfileStore;
class QComboBox;
class QLabel;
class QPushButton;
class StatusLine;
class StoreWatcher;

/// The main window: pick a computer of the stored list and power it on, edit the list, open the
/// product page; the About box is in its context menu. A line under the picker tells whether the
/// chosen computer is online, and after a press how it went (StatusLine).
class COrbeckDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit COrbeckDlg(ProfileStore& store, QWidget* parent = nullptr);
    /// The same window reaching the network through the given senders (tests pass stand-ins).
    /// These two never look at the local networks nor ask the service about a status: the status
    /// line says "未知".
    COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
               QWidget* parent = nullptr);
    /// The window that watches the local networks through watcher: the program passes the real
    /// ones, tests stand-ins. The status of a computer behind a box is asked through the poster.
    COrbeckDlg(ProfileStore& store, NetworkWatcher& watcher, QWidget* parent = nullptr);
    COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
               NetworkWatcher& watcher, QWidget* parent = nullptr);
    ~COrbeckDlg() override;
    Q_DISABLE_COPY_MOVE(COrbeckDlg)

    /// Appends the listed computers to the picker and selects the stored default. Does not clear
    /// the picker first.
    void fillComputerCombo();
    /// Enables "开机" exactly when a computer is chosen.
    void updatePowerOnButton();

    const QString& computerName() const { return m_computerName; }

public slots:
    void onPowerOn();
    void onEditList();
    void onLearnMore();
    void onAbout();
    void onSettings();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// statusPoster: what the status line asks the service through; null: it does not.
    COrbeckDlg(ProfileStore& store, PacketSender& packetSender, HttpPoster& httpPoster,
               NetworkWatcher& watcher, HttpPoster* statusPoster, QWidget* parent);

    void onInitDialog();
    /// Follows saves of the store by other programs (orbeck-cli) into the picker.
    void onStoreChanged();
    void onComputerSelEndOk();
    void updateData();
    /// The message a press ends with, if any.
    void showOutcome(const PowerOnOutcome& outcome);

    ProfileStore& m_store;
    NetworkWatcher& m_watcher;
    PowerOnFlow m_powerOn;
    QIcon m_icon;
    QString m_computerName;
    QPushButton* m_btnPowerOn = nullptr;
    QComboBox* m_comboComputer = nullptr;
    StoreWatcher* m_storeWatcher = nullptr;
    /// A press waits in a local event loop; a second press must not start inside it.
    bool m_powerOnRunning = false;
    StatusLine* m_statusLine = nullptr;
    /// Only while the list is empty: where computers are added.
    QLabel* m_labelEmptyHint = nullptr;
};
