#pragma once

#include <QTableView>

// The editor's grid Dg: it shows the rows and picks the current one, nothing
// more. Tab and Shift+Tab pass through it to the next control as everywhere
// else (it takes the focus once, not once per cell), typed letters do not jump
// to a matching row, and while the form adds or edits (rows held) neither the
// mouse nor the keys move its current row: the pending row stays where it is.
class EditorGrid : public QTableView
{
    Q_OBJECT

public:
    explicit EditorGrid(QWidget *parent = nullptr);

    void setRowsHeld(bool held) { m_rowsHeld = held; }
    bool rowsHeld() const { return m_rowsHeld; }

    void keyboardSearch(const QString &search) override;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_rowsHeld = false;
};
