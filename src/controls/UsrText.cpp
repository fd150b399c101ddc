/*
 * Wraps a line edit in a control that reports keys and mouse actions as signals and reacts to
 * focus and Enter according to its style. The inner Box does the event work: KeyEvents routes its
 * keys, while its focus and mouse overrides read the owner's settings and emit the owner's
 * signals. The outer widget forwards properties and focus and keeps the box at its own size. A
 * handler may delete the control, so code that follows a signal must check a guarded pointer first
 * or touch no member.
 */
#include "UsrText.h"

#include "FormServices.h"
#include "KeyEvents.h"
#include "Twips.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Works for one button or a set: left and right held together give 1 + 2 = 3, and a button other
// than these three adds nothing.
short buttonCode(Qt::MouseButtons buttons)
{
    return short((buttons.testFlag(Qt::LeftButton) ? 1 : 0) |
                 (buttons.testFlag(Qt::RightButton) ? 2 : 0) |
                 (buttons.testFlag(Qt::MiddleButton) ? 4 : 0));
}

// The box's context menu takes the focus for a moment; that is not focus
// given to another control.
bool passesThrough(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason;
}

} // namespace

class UsrText::Box : public KeyEvents<QLineEdit, UsrText>
{
public:
    explicit Box(UsrText *owner)
        : KeyEvents(owner)
    {}

    void setBase(const QColor &color)
    {
        QPalette p = palette();
        p.setColor(QPalette::Base, color);
        setPalette(p);
    }

    // Asks the application's palette, because the box's own palette may hold the focus colour at
    // this moment.
    QColor systemBase() const { return QApplication::palette(this).color(QPalette::Base); }

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // Selection and caret are read first because the base handler may select everything, and
        // the last branch needs the state before that.
        const bool hadSelection = hasSelectedText();
        const int caret = cursorPosition();
        QLineEdit::focusInEvent(event);
        const Qt::FocusReason reason = event->reason();
        if (passesThrough(reason))
            return;
        // Coming back from another window (a message box) finds the text as
        // it was left; the first focus of a window just shown is a real one.
        const bool returning = reason == Qt::ActiveWindowFocusReason && m_deactivated;
        m_deactivated = false;
        // The colour is set on a return too, since focusOutEvent removed it when the window lost
        // the focus.
        if (m_owner->m_changeColor)
            setBase(m_owner->m_focusColor);
        if (returning)
            return;
        const int style = m_owner->m_style;
        if (style == 1 || style == 2)
            selectAll();
        else if (!hadSelection && hasSelectedText())
            setCursorPosition(caret); // the line edit selects all on Tab by itself
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        const Qt::FocusReason reason = event->reason();
        if (passesThrough(reason))
            return;
        if (reason == Qt::ActiveWindowFocusReason)
            m_deactivated = true;
        if (m_owner->m_changeColor)
            setBase(systemBase());
    }

    // Enter queues the move to the next control before any handler runs, so
    // the move happens whatever KeyPress does with the key; EnterClick comes
    // before KeyPress.
    void beforeKeyPress(short keyAscii) override
    {
        if (keyAscii != 13)
            return;
        // The move is queued before EnterClick because a handler may delete the control; Qt then
        // drops the queued call.
        if (m_owner->m_style == 0 || m_owner->m_style == 2)
            QueueTabKey(m_owner);
        emit m_owner->EnterClick();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        QPointer<Box> self(this);
        emitMouse(&UsrText::MouseDown, event, buttonCode(event->button()));
        if (self)
            QLineEdit::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        QPointer<Box> self(this);
        emitMouse(&UsrText::MouseMove, event, buttonCode(event->buttons()));
        if (self)
            QLineEdit::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseReleaseEvent(event);
        // The release that ends a double click raises MouseUp alone: its
        // click was raised with the first release.
        const bool click = event->button() == Qt::LeftButton && !m_afterDoubleClick &&
                           rect().contains(event->position().toPoint());
        // Reset before the signals, since a handler may delete the box; click already holds the
        // answer.
        m_afterDoubleClick = false;
        QPointer<Box> self(this);
        emitMouse(&UsrText::MouseUp, event, buttonCode(event->button()));
        if (self && click)
            emit m_owner->Click();
    }

    // A left double click raises MouseDown, MouseUp, Click, DblClick and MouseUp in that order, as
    // this event raises no MouseDown of its own.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        m_afterDoubleClick = true;
        emit m_owner->DblClick();
    }

private:
    void emitMouse(void (UsrText::*signal)(short, short, float, float), QMouseEvent *event,
                   short button)
    {
        // A point 10 pixels from the left is reported as 10 * 15 = 150 twips.
        const QPointF at = event->position();
        (m_owner->*signal)(button, ShiftOf(event->modifiers()), float(at.x() * TwipsPerPixel),
                           float(at.y() * TwipsPerPixel));
    }

    bool m_afterDoubleClick = false;
    // Set when the focus is lost to another window, cleared at the next focus gain that is not
    // from a popup.
    bool m_deactivated = false;
};

UsrText::UsrText(QWidget *parent)
    : QWidget(parent)
    , m_box(new Box(this))
{
    m_box->setObjectName(QStringLiteral("txtText1"));
    m_box->setText(QStringLiteral("Text1"));
    setFocusPolicy(m_box->focusPolicy());
    // Makes setFocus() on the control reach the box, which CheckRequiredFields relies on.
    setFocusProxy(m_box);
    setSizePolicy(m_box->sizePolicy());
    setMinimumHeight(MinimumHeight);
    m_box->setGeometry(rect());
}

UsrText::~UsrText() = default;

// Reads the live palette, so it can return the focus colour while the box has the focus.
QColor UsrText::backColor() const
{
    return m_box->palette().color(QPalette::Base);
}

void UsrText::setBackColor(const QColor &color)
{
    m_box->setBase(color);
}

QColor UsrText::foreColor() const
{
    return m_box->palette().color(QPalette::Text);
}

void UsrText::setForeColor(const QColor &color)
{
    QPalette p = m_box->palette();
    p.setColor(QPalette::Text, color);
    m_box->setPalette(p);
}

short UsrText::appearance() const
{
    return m_box->hasFrame() ? 1 : 0;
}

void UsrText::setAppearance(short appearance)
{
    if (appearance == 0 || appearance == 1)
        m_box->setFrame(appearance == 1);
}

short UsrText::alignment() const
{
    const Qt::Alignment horizontal = m_box->alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal.testFlag(Qt::AlignRight))
        return 1;
    if (horizontal.testFlag(Qt::AlignHCenter))
        return 2;
    return 0;
}

void UsrText::setAlignment(short alignment)
{
    // Indexed by the public code, so the order must match what alignment() returns, and the range
    // test has to come before the lookup. Vertical centring is added because setAlignment()
    // replaces both directions.
    static constexpr Qt::AlignmentFlag horizontal[] = {Qt::AlignLeft, Qt::AlignRight,
                                                       Qt::AlignHCenter};
    if (alignment >= 0 && alignment <= 2)
        m_box->setAlignment(horizontal[alignment] | Qt::AlignVCenter);
}

QString UsrText::text() const
{
    return m_box->text();
}

void UsrText::setText(const QString &text)
{
    m_box->setText(text);
}

QLineEdit *UsrText::txtText1() const
{
    return m_box;
}

QSize UsrText::sizeHint() const
{
    const QSize inner = m_box->sizeHint();
    return {inner.width(), qMax(int(MinimumHeight), inner.height())};
}

QSize UsrText::minimumSizeHint() const
{
    return {m_box->minimumSizeHint().width(), MinimumHeight};
}

void UsrText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the box, so it must be resized here by hand.
    m_box->setGeometry(rect());
}
