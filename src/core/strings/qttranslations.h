#pragma once

class QCoreApplication;

/// Qt's own texts (buttons of message boxes, the file chooser, command-line help) in Simplified
/// Chinese, like ours.
void installQtTranslations(QCoreApplication& app);
