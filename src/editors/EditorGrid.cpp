#include "EditorGrid.h"

#include <QMouseEvent>

EditorGrid::EditorGrid(QWidget *parent)
    : QTableView(parent)
{
    setTabKeyNavigation(false);
}

void EditorGrid::keyboardSearch(const QString &)
{
    // A letter is no move: the form's keys and buttons move the record set.
}

QModelIndex EditorGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (m_rowsHeld)
        return currentIndex();
    return QTableView::moveCursor(cursorAction, modifiers);
}

void EditorGrid::mousePressEvent(QMouseEvent *event)
{
    if (!m_rowsHeld) {
        QTableView::mousePressEvent(event);
        return;
    }
    // The click still gives the grid the focus, as on any control.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void EditorGrid::mouseMoveEvent(QMouseEvent *event)
{
    if (m_rowsHeld)
        event->accept();
    else
        QTableView::mouseMoveEvent(event);
}

void EditorGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_rowsHeld)
        event->accept();
    else
        QTableView::mouseDoubleClickEvent(event);
}
