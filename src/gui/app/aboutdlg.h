#pragma once

#include <QDialog>

/// "关于 Ambrel": icon, name, version and copyright.
class CAboutDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CAboutDlg)
};
