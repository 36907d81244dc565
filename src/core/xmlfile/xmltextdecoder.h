#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

/// The text of an XML file's bytes. A byte order mark or the pattern of the opening '<' in UTF-16
/// decides first, whatever the declaration says; otherwise the declared encoding is used when this
/// system can decode it, and UTF-8 when none is declared. Nothing when the encoding is unknown
/// here or the bytes are not valid in it.
std::optional<QString> decodeXmlText(const QByteArray& bytes);

/// The encoding named by the XML declaration at the start of ASCII-compatible bytes; empty when
/// there is no declaration or it names none.
QByteArray declaredEncoding(const QByteArray& bytes);
