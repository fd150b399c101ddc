#pragma once

#include "DbError.h"

#include <QObject>
#include <QString>

class DbConnection;
class QLineEdit;
class RecordSet;
class clsCurrentDb;
struct RowChange;

// The reorder level of the current row of the stock-in or the category
// editor: a box that stands for no column of the form's table but for a row
// of tblBookReorder (by the book's ID) or tblKindReorder (by the category's
// name). It shows the current row's level after every move; typed into, it
// makes the row pending, so that Update or the next move saves it; the form's
// row hook writes it inside that save's transaction, with its record in the
// trail of changes. An empty box means no level of the row's own (a book then
// follows its category's).
class ReorderLevelField : public QObject
{
    Q_OBJECT

public:
    enum class Of { Book, Category };
    ReorderLevelField(Of of, QLineEdit *box, QObject *parent);

    // The form's record set and database, once the set is open.
    void attach(RecordSet *rs, clsCurrentDb *db);
    // Shows the current row's level (the form calls it after every move).
    void show();
    // Why the box's text is no level; empty when it is one.
    QString problem() const;
    // The row hook's step: writes the level of the row just written, or takes
    // the level of a row deleted (or of a category renamed) along.
    bool write(DbConnection &connection, const RowChange &change, DbError *error);

private:
    QString table() const;
    QString keyColumn() const;
    void markPending();

    Of m_of;
    QLineEdit *m_box;
    RecordSet *m_rs = nullptr;
    clsCurrentDb *m_db = nullptr;
    QString m_shown; // the level as read for the current row
};
