#include "WindowFrame.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QWidget>

#ifdef VELLOMAR_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

#ifdef VELLOMAR_HAVE_XCB
// The Motif window manager hints most managers read, five words: which of
// functions and decorations are given, then the two sets.
constexpr uint32_t HintFunctions = 1;
constexpr uint32_t HintDecorations = 2;
constexpr uint32_t FunctionMove = 4;
constexpr uint32_t DecorationBorder = 2;
constexpr uint32_t DecorationTitle = 8;

void setMotifHints(QWidget *window)
{
    // Only the X11 platform itself; others (offscreen) may answer for X11 too.
    if (QGuiApplication::platformName() != u"xcb" || !window->windowHandle())
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    const uint32_t hints[5] = {HintFunctions | HintDecorations, FunctionMove,
                               DecorationBorder | DecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()),
                        reply->atom, reply->atom, 32, 5, hints);
    xcb_flush(connection);
    std::free(reply);
}
#else
void setMotifHints(QWidget *) {}
#endif

class FixedFrame : public QObject
{
public:
    explicit FixedFrame(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Sent before the window is mapped, and again after a change of
            // its flags (staying on top) has made Qt write its own hint.
            setMotifHints(m_window);
            break;
        case QEvent::WindowStateChange:
            if (m_window->isMinimized())
                m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void KeepFixedDialogFrame(QWidget *window)
{
    if (window)
        new FixedFrame(window);
}

int WidthForTitle(const QWidget *window)
{
    // Window managers draw the caption in a bold face about the size of the
    // program's own; the icon and three buttons take about a line's height each.
    QFont caption = window->font();
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    return metrics.horizontalAdvance(window->windowTitle()) + 6 * metrics.height() + 40;
}
