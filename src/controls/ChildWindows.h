#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QWidget>

#include <functional>

// Moves the child window that holds form to the top-left corner of the main
// window's free client area (the area beside the button panel) and sizes it to
// that whole area, as the area is now: maximised or not. Forms call it while
// they load, once they sit in their child window; a form that is not inside a
// child window is left alone.
void FitToMainWindow(QWidget *form);

// The child windows of the main window. Each screen exists at most once: its
// form is found by its exact class, so two screens sharing a base class are
// still two screens.
//
// The main window registers its area when it is built; until then (and in
// tests of single forms) childWindowArea() is null.
void setChildWindowArea(QMdiArea *area);
QMdiArea *childWindowArea();

// The form of exactly the class type in an open child window of area, or null.
QWidget *findChildForm(QMdiArea *area, const QMetaObject &type);
// Shows the child window that holds form (restoring it when minimised) and
// makes it the active one, in front of the others.
void bringChildToFront(QWidget *form);
// Puts form into a new child window of area that is deleted, with the form,
// when it closes. The window is not shown yet.
QMdiSubWindow *addChildWindow(QMdiArea *area, QWidget *form);

// Whether the first activation of a child window, as it opens, counts.
enum class FirstActivation { Ignored, Counted };

// Calls activated() each time the child window that holds form becomes the
// active one again after another child was: when the person brings the
// screen back to the front. Its first activation, as it opens, counts only
// when asked; the main window losing the focus to a message box or another
// program never does. Forms call it once they sit in their child window.
void WhenActivatedAgain(QWidget *form, std::function<void()> activated,
                        FirstActivation first = FirstActivation::Ignored);

// Opens the screen whose form is T in the main window's area, or brings it to
// the front when it is open already (it is not loaded again). A new form is
// made with new T, then:
// - when T offers a static openIn(QMdiArea *, T *) returning a pointer or
//   bool (the record editors do), that puts it into its window and loads it;
//   a null or false result means the form gave up loading and is gone;
// - otherwise it is put into a child window, its public Form_Load() runs if it
//   has one (the place to call StampCaptions and FitToMainWindow), and the
//   window is shown.
// The result is the open form, or null when there is no main window or the
// form gave up loading.
template<class T> T *openChild()
{
    QMdiArea *area = childWindowArea();
    if (!area)
        return nullptr;
    if (QWidget *open = findChildForm(area, T::staticMetaObject)) {
        bringChildToFront(open);
        return static_cast<T *>(open);
    }
    T *form = new T;
    if constexpr (requires { T::openIn(area, form); }) {
        return T::openIn(area, form) ? form : nullptr;
    } else {
        QMdiSubWindow *window = addChildWindow(area, form);
        if constexpr (requires { form->Form_Load(); })
            form->Form_Load();
        window->show();
        area->setActiveSubWindow(window);
        return form;
    }
}
