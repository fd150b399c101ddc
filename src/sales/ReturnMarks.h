#pragma once

#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

class QTableView;
class RecordSet;
class clsCurrentDb;
struct DbError;

// What the returns took back of the sales a grid lists. As the grid's item
// delegate, a sale taken back in part or whole carries its mark beside the
// quantity ("已退 n", "已全部退回", "已作废") and a sale with nothing left is
// greyed; the grid's rows are the rows of the record set sales() gives.
class ReturnMarks : public QStyledItemDelegate
{
public:
    // Becomes grid's item delegate. idColumn and quantityColumn: the sale's ID
    // and its copies in the set's rows.
    ReturnMarks(QTableView *grid, std::function<const RecordSet *()> sales, int idColumn,
                int quantityColumn);

    // Reads the returns recorded since the last read (by ID), each read once,
    // and shows them; with member, only those of that member's sales. False,
    // with the reason, when they cannot be read.
    bool readNew(clsCurrentDb &db, DbError *error, const QString &member = QString());

    // The mark of the sale in row; empty when nothing came back.
    QString mark(int row) const;
    // Nothing is left of the sale in row: voided, or every copy returned.
    bool isTakenBackWhole(int row) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    struct Returned
    {
        qint64 copies = 0;
        bool voided = false;
    };
    // What the returns took back of the sale in row, and its quantity; null
    // when nothing came back.
    const Returned *returnedOf(int row, qint64 *quantity) const;

    QTableView *m_grid;
    std::function<const RecordSet *()> m_sales;
    int m_idColumn;
    int m_quantityColumn;
    QHash<qint64, Returned> m_returned; // by the sale's ID
    qint64 m_lastReturnId = 0;          // the highest return read
};
