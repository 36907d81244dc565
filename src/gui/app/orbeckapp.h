#pragma once

#include <QApplication>

/// The application: sets the settings store's organization and runs the main window.
class COrbeckApp final : public QApplication
{
    Q_OBJECT
public:
    COrbeckApp(int& argc, char** argv);

    /// Runs the main window modally; false when it has closed and the program should end.
    bool initInstance();
};
