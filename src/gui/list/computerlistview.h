#pragma once

#include <QTableWidget>

/// The list editor's rows. Home and End go to the first and the last row, as in every list; a
/// plain table would only move along the current row's cells.
class ComputerListView final : public QTableWidget
{
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};
