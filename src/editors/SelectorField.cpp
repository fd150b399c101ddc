/*
 * Keeps a selector and its hidden box in step in both directions. A text change in the box or a
 * refilled combo list runs showRow(), while a choice runs chosen(), which may call copyIntoRow().
 * Both directions share m_showing, which tells a choice by the person from a value the code is
 * setting.
 */
#include "SelectorField.h"

#include "FieldValue.h"
#include "usrCombo.h"

#include <QDateEdit>
#include <QLineEdit>

namespace {

// The box holds a date as the bound fields show one; a date alone shows
// without a time.
QString dateText(const QDate &date)
{
    return DisplayText(QDateTime(date, QTime(0, 0)));
}

} // namespace

SelectorField::SelectorField(QLineEdit *box, usrCombo *combo, Copy copy, QObject *parent)
    : QObject(parent)
    , m_box(box)
    , m_combo(combo)
    , m_copy(copy)
{
    connect(box, &QLineEdit::textChanged, this, &SelectorField::showRow);
    connect(combo, &usrCombo::listRefilled, this, &SelectorField::showRow);
    connect(combo, &usrCombo::Click, this, &SelectorField::chosen);
}

SelectorField::SelectorField(QLineEdit *box, QDateEdit *picker, Copy copy, QObject *parent)
    : QObject(parent)
    , m_box(box)
    , m_picker(picker)
    , m_copy(copy)
{
    connect(box, &QLineEdit::textChanged, this, &SelectorField::showRow);
    connect(picker, &QDateEdit::dateChanged, this, &SelectorField::chosen);
    // The picker has no list refill to wait for, so it takes the box's date here.
    showRow();
}

QWidget *SelectorField::selector() const
{
    if (m_combo)
        return m_combo;
    return m_picker;
}

void SelectorField::showRow()
{
    setShownText(m_box->text());
}

void SelectorField::setShownText(const QString &text)
{
    // setDate() emits dateChanged, which reaches chosen(); without the flag, a row with no date
    // would get today's date just by being shown.
    m_showing = true;
    if (m_combo) {
        if (m_combo->text() != text)
            m_combo->setText(text);
    } else if (m_picker) {
        const QDate date = ParseDateTime(text).date();
        m_picker->setDate(date.isValid() ? date : QDate::currentDate());
    }
    m_showing = false;
}

QString SelectorField::shownText() const
{
    if (m_combo)
        return m_combo->text();
    if (m_picker) {
        // The same day as the box keeps the box's own text (and its time).
        const QDate date = m_picker->date();
        // A box at 14:30 on 1 May keeps that text while the picker shows 1 May; picking 2 May
        // gives 2 May at midnight.
        return ParseDateTime(m_box->text()).date() == date ? m_box->text() : dateText(date);
    }
    return {};
}

void SelectorField::copyIntoRow()
{
    const QString text = shownText();
    if (m_box->text() != text) {
        m_showing = true;
        m_box->setText(text);
        m_showing = false;
    }
}

void SelectorField::chosen()
{
    if (!m_showing && m_copy == Copy::AtEveryChoice)
        copyIntoRow();
}
