/*
 * Carries one computer entry between the public members and the line edits, and accepts the dialog
 * only once the entry has passed its checks. Showing the dialog writes the members into the
 * fields; each edit of name, MAC or SN reads those three back and updates the OK button. onOK
 * checks the entry, then the options if their fields exist, reformats the MAC and reads everything
 * once more before accepting. m_exchanging separates the dialog's own writes from the user's
 * edits.
 */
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
#include <QToolButton>
#include <utility>

namespace {

constexpr int kFieldWidth = 270;

QLineEdit* makeField(const QString& objectName, ByteLimitValidator* validator, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(kFieldWidth);
    // The line edit does not take ownership; the validator is deleted by its parent, the dialog.
    edit->setValidator(validator);
    return edit;
}

// Fields without a byte limit: their checks are the options' own.
QLineEdit* makeOptionField(const QString& objectName, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setMinimumWidth(kFieldWidth);
    return edit;
}

} // namespace

CAddComputerDialog::CAddComputerDialog(Mode mode, QWidget* parent, NameListedCheck nameListed)
    : QDialog(parent, dialogWindowFlags())
    , m_mode(mode)
    , m_nameListed(std::move(nameListed))
{
    using Case = ByteLimitValidator::Case;
    setObjectName(QStringLiteral("addComputerDialog"));
    setWindowTitle(loadString(StringId::TXT_ENTRY_CAPTION));

    m_validatorName = new ByteLimitValidator(kMaxNameBytes, Case::AsTyped, this);
    m_validatorMAC = new ByteLimitValidator(kMaxMACBytes, Case::Upper, this);
    m_validatorSN = new ByteLimitValidator(kMaxSNBytes, Case::Upper, this);
    m_editName = makeField(QStringLiteral("nameLineEdit"), m_validatorName, this);
    m_editMAC = makeField(QStringLiteral("macLineEdit"), m_validatorMAC, this);
    m_editSN = makeField(QStringLiteral("snLineEdit"), m_validatorSN, this);
    m_btnAdvanced = new QToolButton(this);
    m_btnAdvanced->setObjectName(QStringLiteral("advancedButton"));
    m_btnAdvanced->setText(loadString(StringId::TXT_ENTRY_ADVANCED));
    m_btnAdvanced->setCheckable(true);
    m_btnAdvanced->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_btnAdvanced->setAutoRaise(true);
    m_btnOK = makeButton(StringId::TXT_ENTRY_OK, QStringLiteral("okButton"), this);
    m_btnOK->setDefault(true);
    QPushButton* btnCancel =
        makeButton(StringId::TXT_ENTRY_CANCEL, QStringLiteral("cancelButton"), this);

    // Qt calls the slots in the order they were connected, so the validator knows the new text
    // before onFieldChange runs. The validator is told during writeFields too; only the second
    // slot is held back by m_exchanging.
    const auto follow = [this](QLineEdit* edit, ByteLimitValidator* validator) {
        connect(edit, &QLineEdit::textChanged, validator, &ByteLimitValidator::setCurrentText);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_exchanging)
                onFieldChange();
        });
    };
    follow(m_editName, m_validatorName);
    follow(m_editMAC, m_validatorMAC);
    follow(m_editSN, m_validatorSN);
    // Connected to onOK rather than to accept, so that a click passes through the checks.
    connect(m_btnOK, &QPushButton::clicked, this, &CAddComputerDialog::onOK);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnAdvanced, &QToolButton::toggled, this, &CAddComputerDialog::showAdvanced);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_NAME), this));
    layout->addWidget(m_editName);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_MAC), this));
    layout->addWidget(m_editMAC);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_SN), this));
    layout->addWidget(m_editSN);
    layout->addSpacing(6);
    layout->addWidget(m_btnAdvanced, 0, Qt::AlignLeft);
    layout->addSpacing(6);
    // The layout holds eleven items at this point, with the toggle at index 9 and the last spacing
    // at 10, so m_advancedAt becomes 10.
    m_layout = layout;
    // Before the spacing that follows the toggle, so that the part sits above it.
    m_advancedAt = layout->count() - 1;
    // An unchecked toggle sends no signal when it is created, so the arrow is set by this direct
    // call. Nothing is built for it.
    showAdvanced(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so it grows and shrinks as the advanced part is
    // shown and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_editName, m_editMAC);
    setTabOrder(m_editMAC, m_editSN);
    setTabOrder(m_editSN, m_btnAdvanced);
    setTabOrder(m_btnAdvanced, m_btnOK);
    setTabOrder(m_btnOK, btnCancel);
}

CAddComputerDialog::~CAddComputerDialog() = default;

// A spontaneous show comes from the window system while the dialog is already in use; reloading
// the fields then would discard what was typed.
void CAddComputerDialog::showEvent(QShowEvent* event)
{
    // Each run of the dialog starts from the members the caller preset.
    if (!event->spontaneous())
        onInitDialog();
    QDialog::showEvent(event);
}

void CAddComputerDialog::onInitDialog()
{
    // Copied before any field is read back, because readFields overwrites these members at each
    // edit.
    if (m_mode != AddMode)
        m_stored = {m_name, m_mac, m_snCode};
    writeFields();
    // This sends toggled only if the state changes, so showAdvanced is also called directly to
    // cover a toggle that is already in the right state.
    m_btnAdvanced->setChecked(!m_options.isEmpty());
    showAdvanced(!m_options.isEmpty());
    // The name is fixed in edit mode, so the focus starts at the MAC instead.
    m_editName->setEnabled(m_mode == AddMode);
    (m_mode == AddMode ? m_editName : m_editMAC)->setFocus(Qt::OtherFocusReason);
    // writeFields has suppressed onFieldChange, so the button is brought up to date here.
    m_btnOK->setEnabled(!m_name.isEmpty() && !m_mac.isEmpty());
    // The first field check runs once the dialog is on screen, so that a length message about a
    // preset text appears over the dialog rather than before it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The dialog may have been closed before the queued call arrives.
            if (isVisible())
                onFieldChange();
        },
        Qt::QueuedConnection);
}

void CAddComputerDialog::onFieldChange()
{
    // The result is ignored: a text that is too long brings its message but does not disable OK,
    // which depends on name and MAC being filled. The members must be read first, as the next line
    // tests them.
    readFields();
    m_btnOK->setEnabled(!m_name.isEmpty() && !m_mac.isEmpty());
}

void CAddComputerDialog::onOK()
{
    // A failed length check has shown its message; the checks below still run.
    readFields();
    // checkNameUnique gives true for a name that is free, hence the negation: a listed name in add
    // mode yields true here.
    const bool nameListed = !checkNameUnique();
    const EntryFault fault = firstEntryFault({m_name, m_mac, m_snCode}, nameListed);
    if (fault != EntryFault::None) {
        const EntryFaultReport report = reportOf(fault);
        MessageBox::show(this, report.message, MessageIcon::Error);
        editOf(report.field)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Never opened, the options are still the ones preset.
    if (m_advanced) {
        // The fields are checked even while the part is collapsed, since it keeps its contents
        // once built.
        DeliveryFault optionFault = DeliveryFault::None;
        const std::optional<DeliveryOptions> options = readDeliveryOptions(
            m_editDestination->text(), m_editPort->text(), m_editPassword->text(), optionFault);
        if (!options) {
            MessageBox::show(this, messageOf(optionFault), MessageIcon::Error);
            // Opens the part before the focus moves, because a hidden field cannot take it
            // visibly.
            m_btnAdvanced->setChecked(true);
            editOf(optionFault)->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Replaced only when all three fields were read successfully; after a fault the earlier
        // options remain.
        m_options = *options;
    }
    // Formatted after the checks, then written and read back, so the field shows the final form
    // and that form passes the length check too. If it fails, the dialog stays open.
    m_mac = formatMAC(m_mac);
    writeFields();
    if (readFields())
        QDialog::accept();
}

void CAddComputerDialog::writeFields()
{
    // setText emits textChanged. Without the flag, writing the MAC would run readFields and
    // overwrite m_snCode and m_name with the old field contents before they were written.
    m_exchanging = true;
    const auto write = [](QLineEdit* edit, ByteLimitValidator* validator, const QString& text) {
        // Set ahead of setText, because the signal reaches the validator only after the text has
        // changed.
        validator->setCurrentText(text);
        edit->setText(text);
    };
    write(m_editMAC, m_validatorMAC, m_mac);
    write(m_editSN, m_validatorSN, m_snCode);
    write(m_editName, m_validatorName, m_name);
    // Until the part is built these fields are null; buildAdvancedPart fills them itself.
    if (m_advanced) {
        m_editDestination->setText(m_options.destination);
        m_editPort->setText(deliveryPortText(m_options.port));
        m_editPassword->setText(m_options.password);
    }
    m_exchanging = false;
}

bool CAddComputerDialog::readFields()
{
    // The members take the field texts even if the length check then fails, so they are not proof
    // of a valid entry until the dialog is accepted.
    m_mac = m_editMAC->text();
    m_snCode = m_editSN->text();
    m_name = m_editName->text();
    const std::optional<EntryField> tooLong =
        firstTooLongField({m_name, m_mac, m_snCode}, m_stored);
    if (!tooLong)
        return true;
    MessageBox::show(this, loadString(StringId::IDS_TEXT_TOO_LONG).arg(maxBytes(*tooLong)),
                     MessageIcon::Exclamation);
    QLineEdit* edit = editOf(*tooLong);
    edit->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, typing replaces the one that was too long.
    edit->selectAll();
    return false;
}

bool CAddComputerDialog::checkNameUnique()
{
    if (m_mode != AddMode || !m_nameListed)
        return true;
    return !m_nameListed(m_name);
}

QLineEdit* CAddComputerDialog::editOf(EntryField field) const
{
    switch (field) {
    case EntryField::Name:
        return m_editName;
    case EntryField::MAC:
        return m_editMAC;
    case EntryField::SN:
        break;
    }
    // SN leaves the switch to end here, so a value outside the enumeration also gets a field and
    // not a null pointer.
    return m_editSN;
}

QLineEdit* CAddComputerDialog::editOf(DeliveryFault fault) const
{
    // Only asked once the part exists: its fields are what was read.
    switch (fault) {
    case DeliveryFault::BadDestination:
    case DeliveryFault::UnknownInterface:
        return m_editDestination;
    case DeliveryFault::BadPort:
        return m_editPort;
    case DeliveryFault::BadPassword:
    case DeliveryFault::None:
        break;
    }
    return m_editPassword;
}

void CAddComputerDialog::showAdvanced(bool shown)
{
    m_btnAdvanced->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    if (shown)
        buildAdvancedPart();
    // Collapsing only hides the part: its texts stay and onOK still reads them.
    if (m_advanced)
        m_advanced->setVisible(shown);
}

void CAddComputerDialog::buildAdvancedPart()
{
    // Made when first opened: until then the dialog holds exactly what it always held.
    if (m_advanced)
        return;
    m_advanced = new QWidget(this);
    m_advanced->setObjectName(QStringLiteral("advancedPart"));
    m_editDestination = makeOptionField(QStringLiteral("destinationLineEdit"), m_advanced);
    m_editPort = makeOptionField(QStringLiteral("portLineEdit"), m_advanced);
    // Five characters are enough for the highest port number, 65535.
    m_editPort->setMaxLength(5);
    m_editPassword = makeOptionField(QStringLiteral("passwordLineEdit"), m_advanced);
    m_editPassword->setMaxLength(17);
    // Hidden as typed, as other password fields are; it is shown nowhere else either.
    m_editPassword->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    auto* advanced = new QVBoxLayout(m_advanced);
    // A nested layout has margins of its own, which would indent these fields against the ones
    // above.
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_DESTINATION), m_advanced));
    advanced->addWidget(m_editDestination);
    advanced->addSpacing(6);
    advanced->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_PORT), m_advanced));
    advanced->addWidget(m_editPort);
    advanced->addSpacing(6);
    advanced->addWidget(new QLabel(loadString(StringId::TXT_ENTRY_PASSWORD), m_advanced));
    advanced->addWidget(m_editPassword);
    m_layout->insertWidget(m_advancedAt, m_advanced);
    // Splices the new fields into the tab chain, in place of the constructor's direct step from
    // the toggle to OK.
    setTabOrder(m_btnAdvanced, m_editDestination);
    setTabOrder(m_editDestination, m_editPort);
    setTabOrder(m_editPort, m_editPassword);
    setTabOrder(m_editPassword, m_btnOK);
    // writeFields skipped these while the part did not exist, so the preset options are filled in
    // here. The fields are not connected to onFieldChange, so m_exchanging is not needed.
    m_editDestination->setText(m_options.destination);
    m_editPort->setText(deliveryPortText(m_options.port));
    m_editPassword->setText(m_options.password);
}
