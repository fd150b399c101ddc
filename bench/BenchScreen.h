#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSize>

// Shared by the benchmarks that open the program's screens.
namespace Bench {

// For main, before its QApplication: the windows are drawn offscreen unless
// there is a display.
inline void OffscreenUnlessDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The main window in small, shown: an MDI area for the screens to open in.
struct MdiWindow
{
    QMainWindow main;
    QMdiArea *area = new QMdiArea;

    explicit MdiWindow(QSize size = QSize(1024, 700))
    {
        main.setCentralWidget(area);
        main.resize(size);
        main.show();
    }
};

// An editor put into its child window as the menu opens it and, with paint,
// drawn once; null when it does not open.
template <typename Editor>
QMdiSubWindow *OpenEditor(QMdiArea *area, Editor *form, bool paint)
{
    QMdiSubWindow *window = Editor::openIn(area, form);
    if (window && paint) {
        QApplication::processEvents();
        window->grab();
    }
    return window;
}

} // namespace Bench
