#pragma once

#include <QDialog>
#include <QIcon>

class ProfileStore;
class QComboBox;
class QPushButton;

/// The main window: pick a computer of the stored list and power it on, edit the list, open the
/// product page; the About box is in its context menu.
class COrbeckDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit COrbeckDlg(ProfileStore& store, QWidget* parent = nullptr);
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnInitDialog();
    void OnComputerSelEndOk();
    void UpdateData();

    ProfileStore& m_store;
    QIcon m_hIcon;
    QString m_strComputerName;
    QPushButton* m_btnPowerOn = nullptr;
    QComboBox* m_comboComputer = nullptr;
};
