#include "gui/list/addcomputerdialog.h"

#include "core/strings/stringtable.h"
#include "gui/common/dialogparts.h"
#include "gui/common/messagebox.h"
#include "gui/list/bytelimitvalidator.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <utility>

namespace {

constexpr int kFieldWidth = 270;

QLineEdit* MakeField(const QString& objectName, ByteLimitValidator* validator, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(kFieldWidth);
    edit->setValidator(validator);
    return edit;
}

} // namespace

CAddComputerDialog::CAddComputerDialog(Mode mode, QWidget* parent, NameListedCheck nameListed)
    : QDialog(parent, DialogWindowFlags())
    , m_mode(mode)
    , m_nameListed(std::move(nameListed))
{
    using Case = ByteLimitValidator::Case;
    setObjectName(QStringLiteral("addComputerDialog"));
    setWindowTitle(LoadString(StringId::TXT_ENTRY_CAPTION));

    m_validatorName = new ByteLimitValidator(kMaxNameBytes, Case::AsTyped, this);
    m_validatorMAC = new ByteLimitValidator(kMaxMACBytes, Case::Upper, this);
    m_validatorSN = new ByteLimitValidator(kMaxSNBytes, Case::Upper, this);
    m_editName = MakeField(QStringLiteral("nameLineEdit"), m_validatorName, this);
    m_editMAC = MakeField(QStringLiteral("macLineEdit"), m_validatorMAC, this);
    m_editSN = MakeField(QStringLiteral("snLineEdit"), m_validatorSN, this);
    m_btnOK = MakeButton(StringId::TXT_ENTRY_OK, QStringLiteral("okButton"), this);
    m_btnOK->setDefault(true);
    QPushButton* btnCancel =
        MakeButton(StringId::TXT_ENTRY_CANCEL, QStringLiteral("cancelButton"), this);

    const auto follow = [this](QLineEdit* edit, ByteLimitValidator* validator) {
        connect(edit, &QLineEdit::textChanged, validator, &ByteLimitValidator::SetCurrentText);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_exchanging)
                OnFieldChange();
        });
    };
    follow(m_editName, m_validatorName);
    follow(m_editMAC, m_validatorMAC);
    follow(m_editSN, m_validatorSN);
    connect(m_btnOK, &QPushButton::clicked, this, &CAddComputerDialog::OnOK);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(LoadString(StringId::TXT_ENTRY_NAME), this));
    layout->addWidget(m_editName);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(LoadString(StringId::TXT_ENTRY_MAC), this));
    layout->addWidget(m_editMAC);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(LoadString(StringId::TXT_ENTRY_SN), this));
    layout->addWidget(m_editSN);
    layout->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_editName, m_editMAC);
    setTabOrder(m_editMAC, m_editSN);
    setTabOrder(m_editSN, m_btnOK);
    setTabOrder(m_btnOK, btnCancel);
}

CAddComputerDialog::~CAddComputerDialog() = default;

void CAddComputerDialog::showEvent(QShowEvent* event)
{
    // Each run of the dialog starts from the members the caller preset.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void CAddComputerDialog::OnInitDialog()
{
    if (m_mode != AddMode)
        m_stored = {m_name, m_mac, m_snCode};
    WriteFields();
    m_editName->setEnabled(m_mode == AddMode);
    (m_mode == AddMode ? m_editName : m_editMAC)->setFocus(Qt::OtherFocusReason);
    m_btnOK->setEnabled(!m_name.isEmpty() && !m_mac.isEmpty());
    // The first field check runs once the dialog is on screen, so that a length message about a
    // preset text appears over the dialog rather than before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible())
                OnFieldChange();
        },
        Qt::QueuedConnection);
}

void CAddComputerDialog::OnFieldChange()
{
    ReadFields();
    m_btnOK->setEnabled(!m_name.isEmpty() && !m_mac.isEmpty());
}

void CAddComputerDialog::OnOK()
{
    // A failed length check has shown its message; the checks below still run.
    ReadFields();
    const bool nameListed = !CheckNameUnique();
    const EntryFault fault = FirstEntryFault({m_name, m_mac, m_snCode}, nameListed);
    if (fault != EntryFault::None) {
        const EntryFaultReport report = ReportOf(fault);
        MessageBox::Show(this, report.message, MessageIcon::Error);
        EditOf(report.field)->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_mac = FormatMAC(m_mac);
    WriteFields();
    if (ReadFields())
        QDialog::accept();
}

void CAddComputerDialog::WriteFields()
{
    m_exchanging = true;
    const auto write = [](QLineEdit* edit, ByteLimitValidator* validator, const QString& text) {
        validator->SetCurrentText(text);
        edit->setText(text);
    };
    write(m_editMAC, m_validatorMAC, m_mac);
    write(m_editSN, m_validatorSN, m_snCode);
    write(m_editName, m_validatorName, m_name);
    m_exchanging = false;
}

bool CAddComputerDialog::ReadFields()
{
    m_mac = m_editMAC->text();
    m_snCode = m_editSN->text();
    m_name = m_editName->text();
    const std::optional<EntryField> tooLong =
        FirstTooLongField({m_name, m_mac, m_snCode}, m_stored);
    if (!tooLong)
        return true;
    MessageBox::Show(this, LoadString(StringId::IDS_TEXT_TOO_LONG).arg(MaxBytes(*tooLong)),
                     MessageIcon::Exclamation);
    QLineEdit* edit = EditOf(*tooLong);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

bool CAddComputerDialog::CheckNameUnique()
{
    if (m_mode != AddMode || !m_nameListed)
        return true;
    return !m_nameListed(m_name);
}

QLineEdit* CAddComputerDialog::EditOf(EntryField field) const
{
    switch (field) {
    case EntryField::Name:
        return m_editName;
    case EntryField::MAC:
        return m_editMAC;
    case EntryField::SN:
        break;
    }
    return m_editSN;
}
