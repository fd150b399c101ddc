/*
 * Activates test windows and feeds widgets synthetic key events.
 */
#include "ControlHost.h"

#include <QTest>

bool ShowActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const bool letter = c.unicode() < 128 && c.isLetter();
        // ASCII letters get their key code; digits and Chinese carry only their text.
        const Qt::Key key = letter ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}
