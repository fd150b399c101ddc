#include "SelectorField.h"

#include "FieldValue.h"
#include "LookupField.h"
#include "NameFold.h"
#include "Session.h"
#include "usrCombo.h"

#include <QComboBox>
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

void SelectorField::setNamedRows(clsCurrentDb *db, const QString &table, const QString &column)
{
    m_db = db;
    m_table = table;
    m_nameColumn = column;
}

QString SelectorField::nameToRecord(const QString &shown) const
{
    if (m_table.isEmpty() || shown.isEmpty())
        return shown;
    // An entry chosen from the list is a name as stored.
    const QComboBox *list = m_combo->Combo1();
    if (list->currentIndex() >= 0 && list->itemText(list->currentIndex()) == shown)
        return shown;
    // A name not found, or not read now, stays as typed; the save tells what
    // keeps the database from taking the row.
    const QString stored = LookupField(m_db ? *m_db : CurrentDb(), m_nameColumn, m_table,
                                       m_nameColumn + QStringLiteral("=?"), {shown});
    return stored.isEmpty() ? shown : NameToRecord(shown, stored);
}

void SelectorField::copyIntoRow()
{
    const QString text = m_combo ? nameToRecord(shownText()) : shownText();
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
