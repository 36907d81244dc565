#pragma once

#include <QSettings>

/// The settings file format of this program: INI-like, but every value reads back as the exact
/// text on its line, because people edit the file by hand.
///
///   [Section]
///   Key=value text, kept verbatim: spaces, commas, semicolons and quotes included
///
/// Lines starting with ';' or '#' are comments. In a value, "\\" stands for one backslash and
/// "\xHH" (two hex digits) for a control character such as a line break; a backslash followed by
/// anything else is kept as it stands. Files are UTF-8. Keys are case-sensitive.
QSettings::Format confFileFormat();

// The reader and writer themselves, exposed for tests.
bool readConfFile(QIODevice& device, QSettings::SettingsMap& map);
bool writeConfFile(QIODevice& device, const QSettings::SettingsMap& map);
