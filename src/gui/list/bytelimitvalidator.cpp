#include "gui/list/bytelimitvalidator.h"

#include "core/list/entryrules.h"

#include <algorithm>

ByteLimitValidator::ByteLimitValidator(qsizetype nMaxBytes, Case letterCase, QObject* pParent)
    : QValidator(pParent)
    , m_nMaxBytes(nMaxBytes)
    , m_case(letterCase)
    , m_nCeiling(nMaxBytes)
{}

QValidator::State ByteLimitValidator::validate(QString& input, int& /*pos*/) const
{
    // Upper-casing keeps the length, so the cursor position stays where it was.
    if (m_case == Case::Upper)
        input = UpperCased(std::move(input));
    const qsizetype nBytes = ByteLength(input);
    if (nBytes <= m_nMaxBytes)
        return Acceptable;
    // Intermediate (not Invalid) keeps a long preset text acceptable to the line edit, so that an
    // edit which would make it longer still is undone.
    return nBytes <= m_nCeiling ? Intermediate : Invalid;
}

void ByteLimitValidator::SetCurrentText(const QString& text)
{
    m_nCeiling = std::max(m_nMaxBytes, ByteLength(text));
}
