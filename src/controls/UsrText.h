#pragma once

#include <QColor>
#include <QWidget>

class QLineEdit;

// The text input control: one line edit, txtText1, that fills the control,
// with three additions ruled by isStyle and the focus colour: a background
// colour while it has the focus, the whole text selected when it gets the
// focus, and Enter moving the focus on (queued: the move happens once the
// Enter key event has been handled, as a Tab key press would move it).
//
// The events are signals named as the forms know them. KeyDown, KeyPress and
// KeyUp reach a handler before the inner box handles the key, and their
// reference arguments work through direct connections (the default between
// widgets of one thread; a queued connection cannot carry them):
//   connect(usrName, &UsrText::KeyPress, this, [](short &KeyAscii) {
//       if (KeyAscii == '\'') KeyAscii = 0; // the box never sees the key
//   });
// A KeyAscii changed to another code types that character instead; setting
// KeyCode to 0 in KeyDown keeps a key that types no character (Delete, the
// arrows) out of the box. Enter raises EnterClick before KeyPress; the
// focus move it queues happens whatever the KeyPress handler does with it.
//
// Forms mark the control required with setProperty("Tag", "1").
class UsrText : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("isStyle", "文本框的类型,是否是响应会车,获得焦点全选")
    Q_CLASSINFO("isColorGetFocus", "文本获得焦点时变色")
    Q_CLASSINFO("isChangeColorGetFocus", "是否变色")
    Q_PROPERTY(QColor BackColor READ backColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(short Appearance READ appearance WRITE setAppearance)
    Q_PROPERTY(short Alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(QString Text READ text WRITE setText USER true)
    Q_PROPERTY(int isStyle READ isStyle WRITE setIsStyle)
    Q_PROPERTY(QColor isColorGetFocus READ isColorGetFocus WRITE setIsColorGetFocus)
    Q_PROPERTY(bool isChangeColorGetFocus READ isChangeColorGetFocus WRITE setIsChangeColorGetFocus)

public:
    explicit UsrText(QWidget *parent = nullptr);
    ~UsrText() override;

    // The background of the inner box; the system window-background colour
    // until a host sets another. Focus changes overwrite it (see focus colour).
    QColor backColor() const;
    void setBackColor(const QColor &color);
    QColor foreColor() const;
    void setForeColor(const QColor &color);
    // 0 flat, 1 with a border (the default); other values are ignored.
    short appearance() const;
    void setAppearance(short appearance);
    // 0 left (the default), 1 right, 2 centred; other values are ignored.
    short alignment() const;
    void setAlignment(short alignment);
    QString text() const;
    void setText(const QString &text);

    // 0: Enter moves on; 1: select all on focus; 2 (default): both; other: neither.
    int isStyle() const { return m_style; }
    void setIsStyle(int style) { m_style = style; }
    // The background while the control has the focus; pale beige by default.
    QColor isColorGetFocus() const { return m_focusColor; }
    void setIsColorGetFocus(const QColor &color) { m_focusColor = color; }
    // Whether focus changes touch the background at all.
    bool isChangeColorGetFocus() const { return m_changeColor; }
    void setIsChangeColorGetFocus(bool change) { m_changeColor = change; }

    QLineEdit *txtText1() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The focus colour by default: red 236, green 231, blue 222.
    static QColor defaultFocusColor() { return QColor(236, 231, 222); }
    // The smallest height: 300 twips.
    static constexpr int MinimumHeight = 20;

signals:
    void Click();
    void DblClick();
    void KeyDown(short &KeyCode, short Shift);
    void KeyPress(short &KeyAscii);
    void KeyUp(short &KeyCode, short Shift);
    // Button 1 left, 2 right, 4 middle (MouseMove: those held); X and Y in
    // twips from the inner box's top left corner.
    void MouseDown(short Button, short Shift, float X, float Y);
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    void EnterClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class Box;
    Box *m_box;
    int m_style = 2;
    QColor m_focusColor = defaultFocusColor();
    bool m_changeColor = true;
};
