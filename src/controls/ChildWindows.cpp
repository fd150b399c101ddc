#include "ChildWindows.h"

#include "FormServices.h"

#include <QPointer>

#include <memory>

namespace {

QPointer<QMdiArea> &registeredArea()
{
    static QPointer<QMdiArea> area;
    return area;
}

QMdiSubWindow *childWindowOf(QWidget *form)
{
    for (QWidget *widget = form; widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<QMdiSubWindow *>(widget))
            return window;
    }
    return nullptr;
}

} // namespace

void FitToMainWindow(QWidget *form)
{
    QMdiSubWindow *window = form ? childWindowOf(form) : nullptr;
    QMdiArea *area = window ? window->mdiArea() : nullptr;
    if (!area)
        return;
    // The viewport is the free area: the panel and the menu bar lie outside
    // the area, and its scroll bars (when shown) outside the viewport.
    window->setGeometry(QRect(QPoint(0, 0), area->viewport()->size()));
}

void WhenActivatedAgain(QWidget *form, std::function<void()> activated, FirstActivation first)
{
    QMdiSubWindow *window = form ? childWindowOf(form) : nullptr;
    QMdiArea *area = window ? window->mdiArea() : nullptr;
    if (!area)
        return;
    auto wasActive = std::make_shared<bool>(first == FirstActivation::Ignored);
    QObject::connect(area, &QMdiArea::subWindowActivated, form,
                     [window, wasActive, activated = std::move(activated)](QMdiSubWindow *now) {
                         if (!now)
                             return;
                         // Noted before the call, so that an activation that
                         // activated() itself causes is seen as it stands.
                         const bool again = now == window && !*wasActive;
                         *wasActive = now == window;
                         if (again)
                             activated();
                     });
}

void setChildWindowArea(QMdiArea *area)
{
    registeredArea() = area;
}

QMdiArea *childWindowArea()
{
    return registeredArea().data();
}

QWidget *findChildForm(QMdiArea *area, const QMetaObject &type)
{
    if (!area)
        return nullptr;
    for (QMdiSubWindow *window : area->subWindowList()) {
        // A closed window waits hidden for its deletion; it is no longer open.
        if (window->isHidden())
            continue;
        QWidget *form = window->widget();
        if (form && form->metaObject() == &type)
            return form;
    }
    return nullptr;
}

void bringChildToFront(QWidget *form)
{
    QMdiSubWindow *window = form ? childWindowOf(form) : nullptr;
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    if (QMdiArea *area = window->mdiArea())
        area->setActiveSubWindow(window);
}

QMdiSubWindow *addChildWindow(QMdiArea *area, QWidget *form)
{
    QMdiSubWindow *window = area->addSubWindow(form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    PressButtonsWithEnter(form);
    return window;
}
