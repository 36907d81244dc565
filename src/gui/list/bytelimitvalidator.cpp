#include "gui/list/bytelimitvalidator.h"

#include "core/list/entryrules.h"

#include <algorithm>

ByteLimitValidator::ByteLimitValidator(qsizetype maxBytes, Case letterCase, QObject* parent)
    : QValidator(parent)
    , m_maxBytes(maxBytes)
    , m_case(letterCase)
    , m_ceiling(maxBytes)
{}

QValidator::State ByteLimitValidator::validate(QString& input, int& /*pos*/) const
{
    // Upper-casing keeps the length, so the cursor position stays where it was.
    if (m_case == Case::Upper)
        input = upperCased(std::move(input));
    const qsizetype bytes = byteLength(input);
    if (bytes <= m_maxBytes)
        return Acceptable;
    // Intermediate (not Invalid) keeps a long preset text acceptable to the line edit, so that an
    // edit which would make it longer still is undone.
    return bytes <= m_ceiling ? Intermediate : Invalid;
}

void ByteLimitValidator::setCurrentText(const QString& text)
{
    m_ceiling = std::max(m_maxBytes, byteLength(text));
}
