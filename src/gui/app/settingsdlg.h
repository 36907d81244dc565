#pragma once

#include <QDialog>

class ProfileStore;
class QCheckBox;
class QLineEdit;

/// "设置": where the power-on service listens ("ServiceHost"), the magic packet's UDP port
/// ("WakePort") and whether it also goes to all IPv6 nodes ("WakeIPv6"), checked by the same rules
/// as orbeck-cli's "config set" before any is stored.
class CSettingsDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CSettingsDlg(ProfileStore& store, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CSettingsDlg)

    void accept() override;

private:
    ProfileStore& m_store;
    QLineEdit* m_editServiceHost = nullptr;
    QLineEdit* m_editWakePort = nullptr;
    QCheckBox* m_checkWakeIPv6 = nullptr;
};
