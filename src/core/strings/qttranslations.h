#pragma once

class QCoreApplication;

/// Qt's own texts (buttons of message boxes, the file chooser, command-line help) in the language
/// of ours: Qt's Chinese translation for Chinese, Qt's own English otherwise.
void installQtTranslations(QCoreApplication& app);
