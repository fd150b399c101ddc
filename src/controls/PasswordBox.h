#pragma once

#include <QLineEdit>

// A text box for a password: each character shown as "*", the whole text
// selected whenever it gets the focus.
class PasswordBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit PasswordBox(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
