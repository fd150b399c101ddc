#pragma once

#include "DbError.h"
#include "Schema.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class DbConnection;

// One row that a save or a delete writes, as the row-change hooks see it.
struct RowChange
{
    enum Kind { Insert, Update, Delete };
    Kind kind = Update;
    QString table;  // the set's base table, as the schema names it
    qint64 key = 0; // the row's ID; 0 for a table without one
    // The base table's columns in the set, by their names in the table, and
    // their values as read before the write (empty for an insert) and as the
    // table holds them after it (empty for a delete).
    QStringList columns;
    QVariantList before;
    QVariantList after;

    int indexOf(QStringView column) const; // any letter case; -1 when absent
    QVariant valueBefore(QStringView column) const;
    QVariant valueAfter(QStringView column) const;
};

// A bookmark names one row of a record set for as long as the set lives,
// across filters and requeries of rows that still exist; 0 names none.
using Bookmark = qint64;

// The complete client-side snapshot of one query, navigable freely and edited
// row by row; writes go to the query's one base table, keyed by ID, with
// optimistic locking (the update matches the row's ID and its values as read).
//
// Values are QVariant: null for an empty column, QString for text, qint64 for
// integers and keys, Currency for money and decimals, QDateTime for dates,
// bool for yes/no columns, typed by the schema (or the engine for columns the
// schema does not know).
//
// Every operation that can fail returns false and leaves the reason in
// lastError(); a failing write changes nothing in the table and keeps the
// typed values in the row.
class RecordSet : public QObject
{
    Q_OBJECT

public:
    // absolutePosition() when there is no current row.
    enum Position { PositionUnknown = -1, PositionBof = -2, PositionEof = -3 };

    // nullptr when the query fails; *error tells why.
    static std::unique_ptr<RecordSet> open(DbConnection &connection, const QString &sql,
                                           const QVariantList &params, DbError *error);
    ~RecordSet() override;

    bool isOpen() const;
    void close();

    // Rows under the current filter.
    int recordCount() const;
    bool isBof() const;
    bool isEof() const;
    // 1-based, or one of Position.
    int absolutePosition() const;

    // A move with unsaved changes in the current row saves them first; when
    // that save fails the move fails, and the position and the typed values stay.
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    // 0-based row under the current filter, as the grid shows it.
    bool moveTo(int row);
    int currentRow() const; // -1 when before-first or after-last

    Bookmark bookmark() const; // > 0; 0 when there is no current row
    bool setBookmark(Bookmark bookmark);

    int fieldCount() const;
    QString fieldName(int column) const;
    int fieldIndex(const QString &name) const; // any letter case; -1 when absent
    FieldType fieldType(int column) const;
    // Whether setValue may change the column: it belongs to the base table and
    // is not its auto-numbered ID.
    bool isFieldWritable(int column) const;
    // The one table that saves go to; empty when the query has none (an
    // expression only, or columns of several tables).
    QString baseTable() const;
    // The statement as it runs, and its bound values.
    QString sql() const;

    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    QVariant valueAt(int row, int column) const;
    // Assigns a column of the current row; the row becomes pending. A text is
    // turned into the column's type (see ConvertToField). A value the column
    // cannot store is kept in the row as given, so nothing typed is lost, but
    // setValue returns false with DbError::BadValue, and every save of the row
    // fails the same way until the value is corrected or the edit cancelled.
    bool setValue(int column, const QVariant &value);
    bool setValue(const QString &name, const QVariant &value);
    // The same for any row (0-based under the current filter) without moving
    // to it: several rows can be pending at once and saved by updateBatch().
    bool setValueAt(int row, int column, const QVariant &value);

    // Starts an empty new row as the current row; it exists only here until saved.
    bool addNew();
    // Saves the current row if it is pending.
    bool update();
    // Saves every pending row in one transaction, all or nothing.
    bool updateBatch();
    // Discards the edits of the current row, or drops a new row never saved.
    void cancelUpdate();
    // Deletes the current row from the table at once; the position is then
    // on no row until the next move.
    bool deleteCurrent();
    // Runs the query again and replaces every row; the position goes to the first row.
    bool requery();
    // Takes the base table's row with this ID, as the table holds it now, into
    // the set before row (0-based under the current filter; 0 puts it first),
    // without running the query again: the cost does not grow with the set.
    // It is no move: the position stays on the row it was on, and moveComplete
    // is not emitted. For a row another statement has just written, such as a
    // new sale on a list of sales newest first.
    bool insertStoredRow(int row, qint64 key);
    // Reads and writes from now on go through connection, to the same query
    // and table there; the rows held stay as they were read. A screen left
    // open while its database is switched (a counter going offline onto its
    // local copy and back) follows it, and then reads its rows again.
    void useConnection(DbConnection &connection);
    // Narrows the rows to those whose column equals value (compared as the
    // database compares text: any letter case); clearFilter() shows all again.
    bool setFilter(const QString &column, const QVariant &value);
    void clearFilter();

    bool isCurrentPending() const;
    bool hasPending() const;

    // Checks run first inside the transaction of every save (save) and of
    // every delete of a stored row (remove), on the set's connection: the
    // rights of the person, read where the write happens. One that declines
    // fails the save or delete with its error, and nothing is written.
    using WriteCheck = std::function<bool(DbConnection &, DbError *)>;
    void setWriteChecks(WriteCheck save, WriteCheck remove);

    // Called for every row a save or a delete writes, right after its
    // statement, inside the same transaction and on the set's connection: a
    // write the hook makes there is committed with the row or not at all. A
    // hook that returns false fails the save or delete with its error, and
    // nothing of it is kept. Hooks run in the order they were added; a set
    // with none pays nothing for them.
    using RowChangeHook = std::function<bool(DbConnection &, const RowChange &, DbError *)>;
    void addRowChangeHook(RowChangeHook hook);

    DbError lastError() const;

signals:
    // The position changed (a move, a new row, a requery, a bookmark, a delete).
    void moveComplete();
    // A row is about to change; nothing vetoes it.
    void willChangeRecord();
    // Emitted before every save and every move: bound fields put their edited
    // text into the current row now.
    void syncRequested();

    // For the grid model.
    void aboutToReset();
    void reset();
    void aboutToInsertRow(int row);
    void rowInserted(int row);
    void aboutToRemoveRow(int row);
    void rowRemoved(int row);
    void rowChanged(int row);

private:
    RecordSet();
    bool leaveCurrentRow();
    bool saveRows(QList<int> physicalRows);
    bool moveToIndex(int index);
    bool fail(DbError::Kind kind, const QString &message);
    struct Private;
    std::unique_ptr<Private> d;
};
