#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QVBoxLayout>

class QWidget;

// Shows window and gives it the activation as a window system does; true
// once it is the active window.
bool ShowActive(QWidget *window);

// Types text into widget as key presses, one character each; unlike
// QTest::keyClicks it takes any character (Chinese included).
void TypeText(QWidget *widget, const QString &text);

// A form in a child window of its own beside another one, in an area on the
// screen: what a test needs to bring the form to the front again after
// another screen was in front. The area owns both windows and the form; the
// form loads after it sits in its window, before show().
struct ChildWindowHost
{
    QMdiArea area;
    QMdiSubWindow *form;
    QMdiSubWindow *other;

    explicit ChildWindowHost(QWidget *formWidget)
        : form(area.addSubWindow(formWidget))
        , other(area.addSubWindow(new QWidget))
    {
        area.resize(1200, 600);
    }
    // Shows the area with the form's window in front.
    bool show()
    {
        if (!ShowActive(&area))
            return false;
        area.setActiveSubWindow(form);
        return area.activeSubWindow() == form;
    }
    void bringOtherToFront() { area.setActiveSubWindow(other); }
    void bringFormToFront() { area.setActiveSubWindow(form); }
};

// A dialog holding one control between two line edits, in tab order, and a
// button that the dialog presses on Enter: the host a control needs to show
// where the focus goes on Enter and on leaving, and that Enter stays with it.
template<class Control> struct ControlHost
{
    QDialog window;
    QLineEdit *before = new QLineEdit(&window);
    Control *control = new Control(&window);
    QLineEdit *after = new QLineEdit(&window);
    QPushButton *ok = new QPushButton(QStringLiteral("确定"), &window);

    ControlHost()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(control);
        layout->addWidget(after);
        layout->addWidget(ok);
    }

    bool show() { return ShowActive(&window); }

    // The focus arrives as the person gives it: a Tab from the line edit before.
    void tabIn()
    {
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
    }
};
