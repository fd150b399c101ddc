/*
 * Goes through the top-level windows and the child windows of each MDI area inside them, adding
 * the tag where missing.
 */
#include "Captions.h"

#include "Messages.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace {

void stamp(QWidget *window)
{
    const QString title = window->windowTitle();
    // "Sales" becomes "Sales-2007 ", which a second call finds tagged and leaves.
    if (!title.contains(YearTag()))
        window->setWindowTitle(title + u'-' + YearTag());
}

bool isProgramWindow(const QWidget *widget)
{
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
        return true;
    default:
        return false; // menus, tool tips, the splash
    }
}

} // namespace

void StampCaptions()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!isProgramWindow(window))
            continue;
        stamp(window);
        for (QMdiArea *area : window->findChildren<QMdiArea *>()) {
            for (QMdiSubWindow *child : area->subWindowList()) {
                // A subwindow takes its caption from its form, so the frame is stamped only when
                // empty.
                if (QWidget *form = child->widget())
                    stamp(form);
                else
                    stamp(child);
            }
        }
    }
}
