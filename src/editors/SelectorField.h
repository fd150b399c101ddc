#pragma once

#include <QObject>
#include <QString>

class QDateEdit;
class QLineEdit;
class QWidget;
class clsCurrentDb;
class usrCombo;

// A selector standing over a row's hidden bound box: a lookup combo or a date
// picker that the person sees and uses, and the box, bound to the column, that
// it covers. Like a relation between a record and its lookup table, the
// selector owns both copies, so that no form writes them by hand:
// - row to selector: whenever the box changes (every move, save and Cancel
//   shows the row in it) and whenever the selector is told to show the row,
//   the selector shows the box's value. A combo whose list was refilled shows
//   it again; a picker with no date to show shows today.
// - selector to row: copyIntoRow() puts what the selector shows into the box,
//   from where the bound fields put it into the row before the next save or
//   move. With the copy at every choice, choosing an entry from the list or
//   changing the picker's date copies it at once.
// A combo that lists the names of another table's rows (setNamedRows) puts a
// name found there into the box as that row stores it (see NameToRecord): a
// name typed in another letter case than stored then names the row on a file
// as on a server, and the reports count it with the row.
class SelectorField : public QObject
{
    Q_OBJECT

public:
    enum class Copy {
        AtUpdate,      // only Update copies the choice into the row
        AtEveryChoice, // also every choice, Add (the new row starts with
                       // what the selector shows) and Edit
    };

    SelectorField(QLineEdit *box, usrCombo *combo, Copy copy, QObject *parent);
    SelectorField(QLineEdit *box, QDateEdit *picker, Copy copy, QObject *parent);

    QLineEdit *box() const { return m_box; }
    QWidget *selector() const;
    usrCombo *combo() const { return m_combo; }
    QDateEdit *picker() const { return m_picker; }
    Copy copy() const { return m_copy; }

    // The rows whose names the combo lists: their table and name column, on
    // db (null means CurrentDb()).
    void setNamedRows(clsCurrentDb *db, const QString &table, const QString &column);

    // Shows the box's value in the selector.
    void showRow();
    // Puts the selector's value into the box.
    void copyIntoRow();

    // What the selector shows, as the box would hold it; and showing such a
    // text again (for the value Add carries into the new row).
    QString shownText() const;
    void setShownText(const QString &text);

private:
    void chosen();
    // The name to put into the row for what the combo shows.
    QString nameToRecord(const QString &shown) const;

    // Controls of the same form, which owns this object too.
    QLineEdit *m_box;
    usrCombo *m_combo = nullptr;
    QDateEdit *m_picker = nullptr;
    Copy m_copy;
    bool m_showing = false;
    clsCurrentDb *m_db = nullptr;
    QString m_table;
    QString m_nameColumn;
};
