#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

/// The bytes of a regular file of at most maxBytes bytes; nothing when the path names no regular
/// file (a folder, a pipe or a device would block or never end), cannot be read or is larger.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
