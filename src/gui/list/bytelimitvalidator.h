#pragma once

#include <QValidator>

/// Keeps a field within a number of bytes (byteLength: GB18030) as the user types or pastes, and
/// optionally turns every letter into upper case as it enters (typed, pasted or set by the program)
/// without moving the cursor. A longer text that the program sets stays; the user can then shorten
/// it but not lengthen it, which lets the dialog report the excess instead of cutting it silently.
class ByteLimitValidator final : public QValidator
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ByteLimitValidator)

public:
    enum class Case
    {
        AsTyped,
        Upper
    };

    ByteLimitValidator(qsizetype maxBytes, Case letterCase, QObject* parent);

    State validate(QString& input, int& pos) const override;

    /// Call with the field's text after every change, and before the program sets a text.
    void setCurrentText(const QString& text);

private:
    const qsizetype m_maxBytes;
    const Case m_case;
    /// The most bytes a text may have: the maximum, or more while a longer preset text is there.
    qsizetype m_ceiling;
};
