#pragma once

#include "core/list/entryrules.h"

#include <functional>
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ByteLimitValidator;

/// Enters one computer (add mode) or changes the MAC and SN of a listed one (edit mode). The caller
/// presets the three texts and the options in edit mode, runs exec() and reads them after
/// QDialog::Accepted. The options sit in a collapsed "高级" part, open from the start when the
/// computer has some.
class CAddComputerDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAddComputerDialog)

public:
    /// What the dialog does with its entry; the values are the classic mode numbers.
    enum Mode : int
    {
        AddMode = 0,
        EditMode = 1,
    };

    /// Whether a computer of this name is listed already.
    using NameListedCheck = std::function<bool(const QString& name)>;

    /// In add mode nameListed (the list editor's) keeps a listed name out; without it, any name
    /// passes.
    CAddComputerDialog(Mode mode, QWidget* parent, NameListedCheck nameListed = {});
    ~CAddComputerDialog() override;

    QString m_mac;
    QString m_snCode;
    QString m_name;
    DeliveryOptions m_options;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onInitDialog();
    void onFieldChange();
    void onOK();
    /// Members into the fields, as a data exchange: the field-change handler does not run.
    void writeFields();
    /// Fields into the members, then the length checks; false after a length message.
    bool readFields();
    /// True in edit mode; in add mode asks whether the name is listed already.
    bool checkNameUnique();
    QLineEdit* editOf(EntryField field) const;
    QLineEdit* editOf(DeliveryFault fault) const;
    void showAdvanced(bool shown);
    void buildAdvancedPart();

    const Mode m_mode;
    const NameListedCheck m_nameListed;
    /// The entry as the caller preset it in edit mode, whose stored texts keep the lengths they
    /// were allowed; empty in add mode.
    ComputerEntry m_stored;
    QPushButton* m_btnOK = nullptr;
    QLineEdit* m_editName = nullptr;
    QLineEdit* m_editMAC = nullptr;
    QLineEdit* m_editSN = nullptr;
    QToolButton* m_btnAdvanced = nullptr;
    /// The "高级" part and its fields, made when first opened; null until then.
    QWidget* m_advanced = nullptr;
    QVBoxLayout* m_layout = nullptr;
    int m_advancedAt = 0;
    QLineEdit* m_editDestination = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editPassword = nullptr;
    ByteLimitValidator* m_validatorName = nullptr;
    ByteLimitValidator* m_validatorMAC = nullptr;
    ByteLimitValidator* m_validatorSN = nullptr;
    bool m_exchanging = false;
};
