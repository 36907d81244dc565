#include "gui/list/computerlistview.h"

QModelIndex ComputerListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The table takes Ctrl+Home and Ctrl+End for the first and last row.
    if (cursorAction == MoveHome || cursorAction == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableWidget::moveCursor(cursorAction, modifiers);
}
