/*
 * Edits three stored settings, the service host, the wake port and the IPv6 choice, in one form.
 * The constructor fills the fields from the store; nothing is written until OK calls accept, which
 * checks the two texts, writes what differs and closes only when each value is kept. Cancel goes
 * to reject and leaves the store alone. The store is held by reference, so it must outlive the
 * dialog.
 */
#include "gui/app/settingsdlg.h"

#include "core/settings/appsettings.h"
#include "core/settings/profilestore.h"
#include "core/strings/stringtable.h"
#include "gui/common/dialogparts.h"
#include "gui/common/messagebox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CSettingsDlg::CSettingsDlg(ProfileStore& store, QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
    , m_store(store)
{
    setObjectName(QStringLiteral("settingsDialog"));
    setWindowTitle(loadString(StringId::TXT_SETTINGS_CAPTION));

    m_editServiceHost = new QLineEdit(serviceHost(store), this);
    m_editServiceHost->setObjectName(QStringLiteral("serviceHostLineEdit"));
    m_editServiceHost->setMinimumWidth(360);
    auto* hint = new QLabel(loadString(StringId::TXT_SETTINGS_SERVICE_HINT), this);
    hint->setObjectName(QStringLiteral("serviceHostHint"));
    hint->setEnabled(false);
    m_editWakePort = new QLineEdit(QString::number(wakePort(store)), this);
    m_editWakePort->setObjectName(QStringLiteral("wakePortLineEdit"));
    // 65535 has five digits, so no valid port is cut off; the range is left to checkWakePort in
    // accept.
    m_editWakePort->setMaxLength(5);
    m_checkWakeIPv6 = new QCheckBox(loadString(StringId::TXT_SETTINGS_WAKE_IPV6), this);
    m_checkWakeIPv6->setObjectName(QStringLiteral("wakeIPv6CheckBox"));
    m_checkWakeIPv6->setChecked(wakeIPv6(store));

    auto* form = new QFormLayout;
    form->addRow(loadString(StringId::TXT_SETTINGS_SERVICE), m_editServiceHost);
    form->addRow(QString(), hint);
    form->addRow(loadString(StringId::TXT_SETTINGS_PORT), m_editWakePort);
    form->addRow(QString(), m_checkWakeIPv6);

    QPushButton* ok = makeButton(StringId::TXT_SETTINGS_OK, QStringLiteral("okButton"), this);
    ok->setDefault(true);
    QPushButton* cancel =
        makeButton(StringId::TXT_SETTINGS_CANCEL, QStringLiteral("cancelButton"), this);
    // accept is virtual, so the click runs the override below and not QDialog's own.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CSettingsDlg::accept()
{
    // All are checked before any is stored: a refused value leaves the file as it was.
    QString problem;
    const std::optional<QString> host = checkServiceHost(m_editServiceHost->text(), problem);
    if (!host) {
        MessageBox::show(this, problem, MessageIcon::Exclamation);
        // The dialog stays open with the refused text selected, so typing replaces it.
        m_editServiceHost->setFocus();
        m_editServiceHost->selectAll();
        return;
    }
    const std::optional<int> port = checkWakePort(m_editWakePort->text(), problem);
    if (!port) {
        MessageBox::show(this, problem, MessageIcon::Exclamation);
        m_editWakePort->setFocus();
        m_editWakePort->selectAll();
        return;
    }
    // A value equal to the stored one counts as kept without a write: with port 9 stored and 9
    // entered, setWakePort isn't called. Each setting has its own statement, so a failed write
    // doesn't stop the next ones from being tried.
    const bool hostKept = *host == serviceHost(m_store) || setServiceHost(m_store, *host);
    const bool portKept = *port == wakePort(m_store) || setWakePort(m_store, *port);
    const bool ipv6 = m_checkWakeIPv6->isChecked();
    const bool ipv6Kept = ipv6 == wakeIPv6(m_store) || setWakeIPv6(m_store, ipv6);
    // Values already written are not rolled back here; the dialog remains open, and another OK
    // retries just those that still differ from the store.
    if (!hostKept || !portKept || !ipv6Kept) {
        MessageBox::show(this, loadString(StringId::IDS_SETTINGS_NOT_SAVED).arg(m_store.fileName()),
                         MessageIcon::Error);
        return;
    }
    QDialog::accept();
}
