/*
 * Marks the sales of a grid that were returned or voided, from a running tally kept per sale.
 * readNew adds the new rows of tblBookReturn to the tally; painting then goes from initStyleOption
 * through mark and isTakenBackWhole to returnedOf, which finds the sale's ID for a grid row and
 * looks it up. Painting does not query tblBookReturn, so a return shows only after the next
 * readNew.
 */
#include "ReturnMarks.h"

#include "DbError.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"

#include <QAbstractItemView>
#include <QTableView>

#include <memory>

ReturnMarks::ReturnMarks(QTableView *grid, std::function<const RecordSet *()> sales, int idColumn,
                         int quantityColumn)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
    , m_sales(std::move(sales))
    , m_idColumn(idColumn)
    , m_quantityColumn(quantityColumn)
{
    grid->setItemDelegate(this);
}

bool ReturnMarks::readNew(clsCurrentDb &db, DbError *error, const QString &member)
{
    // Returns are few beside the sales, and each is read once.
    const std::unique_ptr<RecordSet> added =
        member.isNull()
            ? db.OpenRecordset(
                  QStringLiteral("SELECT ID, 销售ID, 退货数量, 作废 FROM tblBookReturn "
                                 "WHERE ID > ? ORDER BY ID"),
                  CursorType::Keyset, LockType::Optimistic, {m_lastReturnId})
            : db.OpenRecordset(
                  QStringLiteral("SELECT r.ID, r.销售ID, r.退货数量, r.作废 FROM tblBookReturn r "
                                 "JOIN tblBookSell s ON s.ID = r.销售ID WHERE s.会员名称 = ? "
                                 "AND r.ID > ? ORDER BY r.ID"),
                  CursorType::Keyset, LockType::Optimistic, {member, m_lastReturnId});
    if (!added) {
        *error = db.lastError();
        return false;
    }
    // A sale may have several returns: their copies add up, and one voided return marks the sale
    // voided for good. With 2 and then 1 copies returned of 3, the tally reaches 3 and the sale
    // counts as wholly returned.
    for (int row = 0; row < added->recordCount(); ++row) {
        Returned &returned = m_returned[added->valueAt(row, 1).toLongLong()];
        returned.copies += added->valueAt(row, 2).toLongLong();
        returned.voided = returned.voided || added->valueAt(row, 3).toBool();
        // Both queries start from this one ID, so an object should keep to the same member, or to
        // none, throughout its life.
        m_lastReturnId = qMax(m_lastReturnId, added->valueAt(row, 0).toLongLong());
    }
    if (added->recordCount() > 0) {
        // The marks stand in the quantity column, which grows to show them
        // whole and never narrows.
        const QAbstractItemView *view = m_grid; // where the size hint is public
        m_grid->setColumnWidth(m_quantityColumn, qMax(m_grid->columnWidth(m_quantityColumn),
                                                      view->sizeHintForColumn(m_quantityColumn)));
        m_grid->viewport()->update();
    }
    return true;
}

const ReturnMarks::Returned *ReturnMarks::returnedOf(int row, qint64 *quantity) const
{
    const RecordSet *sales = m_sales();
    if (!sales || row < 0 || row >= sales->recordCount())
        return nullptr;
    const auto found = m_returned.constFind(sales->valueAt(row, m_idColumn).toLongLong());
    if (found == m_returned.cend() || (found->copies == 0 && !found->voided))
        return nullptr;
    *quantity = sales->valueAt(row, m_quantityColumn).toLongLong();
    // Points into the hash, so it holds only until readNew next changes the tally.
    return &*found;
}

QString ReturnMarks::mark(int row) const
{
    qint64 quantity = 0;
    const Returned *returned = returnedOf(row, &quantity);
    if (!returned)
        return QString();
    // Tested before the copies, since a voided sale may have fewer copies counted than it sold.
    if (returned->voided)
        return QStringLiteral("已作废");
    if (returned->copies >= quantity)
        return QStringLiteral("已全部退回");
    return QStringLiteral("已退 %1").arg(returned->copies);
}

bool ReturnMarks::isTakenBackWhole(int row) const
{
    qint64 quantity = 0;
    const Returned *returned = returnedOf(row, &quantity);
    return returned && (returned->voided || returned->copies >= quantity);
}

void ReturnMarks::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString text = mark(index.row());
    if (text.isEmpty())
        return;
    // The mark goes only beside the quantity, as in "3 (已退 1)"; the greying below applies to the
    // cells of every column in the row.
    if (index.column() == m_quantityColumn)
        option->text += QStringLiteral(" (") + text + u')';
    if (isTakenBackWhole(index.row()))
        option->palette.setColor(QPalette::Text,
                                 option->palette.color(QPalette::Disabled, QPalette::Text));
}
