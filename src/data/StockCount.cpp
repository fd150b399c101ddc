/*
 * Runs a stock count from opening to closing and posts what it found to the stock ledger. start()
 * opens a count and notes where the ledger stood; record(), or load() for a whole sheet, then
 * stores a counted figure per book beside the stock held at that moment. variance() lists the
 * differences without changing anything, and apply() posts them as ledger movements. The state in
 * tblStockCount ties these together: record(), load(), apply() and drop() refuse a count that is
 * not 进行中, and apply() and drop() end that state.
 */
#include "StockCount.h"

#include "BookCodes.h"
#include "DbConnection.h"
#include "NameFold.h"
#include "ReadRow.h"
#include "Schema.h"
#include "SheetFile.h"
#include "StockLedger.h"

#include <QVariantList>

#include <algorithm>

namespace StockCount {

namespace {

// The state start() stores and both goingOn() and current() compare with, so the text must stay
// the same as in existing rows.
const QString Going = QStringLiteral("进行中");

// The count, read inside the transaction; refused when it is not going on.
bool goingOn(DbConnection &connection, qint64 countId, DbError *error)
{
    // A missing count and a closed one are both refusals, each with its own message; of the closed
    // states, one other than 已应用 is reported as given up.
    QVariantList row;
    bool found = false;
    if (!ReadRow(connection, QStringLiteral("SELECT 状态 FROM tblStockCount WHERE ID = ?"),
                 {countId}, &row, &found, error))
        return false;
    if (!found)
        return SetDbError(error, DbError::Refused, QStringLiteral("找不到盘点 %1。").arg(countId));
    if (row[0].toString() != Going)
        return SetDbError(error, DbError::Refused,
                          QStringLiteral("盘点 %1 已经%2,不能再改动。")
                              .arg(countId)
                              .arg(row[0].toString() == u"已应用" ? QStringLiteral("应用")
                                                                  : QStringLiteral("放弃")));
    return true;
}

QString bookName(const QString &category, const QString &title)
{
    return QStringLiteral("“%1”类的“%2”").arg(category, title);
}

} // namespace

// Finding no count going on is a success: count is then reset to a default Count, and start()
// tells the two cases apart by its id. Should several rows be in this state, the one with the
// highest ID is taken.
bool current(DbConnection &connection, Count *count, DbError *error)
{
    QVariantList row;
    bool found = false;
    if (!ReadRow(
            connection,
            QStringLiteral("SELECT ID, 开始时间, CurrentUser FROM tblStockCount WHERE 状态 = ? "
                           "ORDER BY ID DESC LIMIT 1"),
            {Going}, &row, &found, error))
        return false;
    *count = Count();
    if (found) {
        count->id = row[0].toLongLong();
        count->started = QDateTime::fromString(row[1].toString(),
                                               QLatin1StringView(Schema::DateTimeStorageFormat));
        count->user = row[2].toString();
    }
    return true;
}

bool start(DbConnection &connection, const QString &user, Count *count, DbError *error)
{
    // The check for a count going on and the insert share one transaction, so that the check still
    // holds when the new row is written.
    return connection.transaction(
        [&](DbError *err) {
            Count going;
            if (!current(connection, &going, err))
                return false;
            if (going.id)
                return SetDbError(err, DbError::Refused,
                                  QStringLiteral("盘点 %1 还在进行中(%2 开始),请先应用或放弃它。")
                                      .arg(going.id)
                                      .arg(going.started.toString(
                                          QLatin1StringView(Schema::DateTimeStorageFormat))));
            QVariantList row;
            bool found = false;
            // The highest movement ID becomes the count's 开始位置: varianceQuery() takes movements
            // with a larger ID as made since the start. An empty ledger gives 0, so that every
            // later movement counts.
            if (!ReadRow(connection,
                         QStringLiteral("SELECT coalesce(max(ID), 0) FROM tblStockMove"), {}, &row,
                         &found, err))
                return false;
            Count made;
            made.started = QDateTime::currentDateTime();
            // Drops the milliseconds, 10:15:30.250 becoming 10:15:30.000, so that the row and the
            // Count handed back carry the same whole second.
            made.started = made.started.addMSecs(-made.started.time().msec());
            made.user = user;
            if (!connection.insert(QStringLiteral("INSERT INTO tblStockCount (开始时间, 开始位置, "
                                                  "状态, CurrentUser) VALUES (?, ?, ?, ?) "
                                                  "RETURNING ID"),
                                   {made.started, row[0].toLongLong(), Going, user}, &made.id, err))
                return false;
            *count = made;
            return true;
        },
        error);
}

// Stores the figure for one book, inserting its line or updating the one there, so that a book has
// one line per count. With add the quantity goes on top of an earlier figure, otherwise it
// replaces it. load() calls this from inside its own transaction.
bool record(DbConnection &connection, qint64 countId, qint64 book, qint64 quantity, bool add,
            const QString &user, qint64 *counted, DbError *error)
{
    return connection.transaction(
        [&](DbError *err) {
            if (!goingOn(connection, countId, err))
                return false;
            QVariantList row;
            bool found = false;
            if (!ReadRow(connection,
                         QStringLiteral("SELECT coalesce(书籍数量, 0) FROM tblBook WHERE ID = ?"),
                         {book}, &row, &found, err))
                return false;
            if (!found)
                return SetDbError(err, DbError::Refused,
                                  QStringLiteral("库里已经没有这本书(ID %1)。").arg(book));
            // A null stock was read as 0. This figure is stored as 账面数量, the base from which the
            // difference is later taken.
            const qint64 stock = row[0].toLongLong();
            QVariantList line;
            // From here on found tells whether this count already has a line for the book, no
            // longer whether the book exists.
            if (!ReadRow(connection,
                         QStringLiteral("SELECT 盘点数量 FROM tblStockCountLine WHERE 盘点ID = ? "
                                        "AND 书籍ID = ?"),
                         {countId, book}, &line, &found, err))
                return false;
            // With 5 recorded and a quantity of 3, add gives 8 and a plain record gives 3; with no
            // line yet, both give 3. The range is checked on the result, so a negative quantity
            // may be added as long as the sum stays at 0 or above.
            const qint64 figure = add && found ? line[0].toLongLong() + quantity : quantity;
            if (figure < 0 || figure > Schema::IntegerMax)
                return SetDbError(err, DbError::Refused,
                                  QStringLiteral("盘点数量必须是 0 或更大的整数。"));
            const QDateTime now = QDateTime::currentDateTime();
            // Both branches write the stock read just above, so a later record for the same book
            // also moves the base of its difference to the present stock.
            if (found
                    ? !connection.exec(QStringLiteral("UPDATE tblStockCountLine SET 盘点数量 = ?, "
                                                      "账面数量 = ?, 盘点时间 = ?, CurrentUser = ? "
                                                      "WHERE 盘点ID = ? AND 书籍ID = ?"),
                                       {figure, stock, now, user, countId, book}, err)
                    : !connection.exec(QStringLiteral("INSERT INTO tblStockCountLine (盘点ID, "
                                                      "书籍ID, 盘点数量, 账面数量, 盘点时间, "
                                                      "CurrentUser) VALUES (?, ?, ?, ?, ?, ?)"),
                                       {countId, book, figure, stock, now, user}, err))
                return false;
            if (counted)
                *counted = figure;
            return true;
        },
        error);
}

// Takes the count's ID twice, first for the start position and then for the lines. Stock 12 now
// with +2 moved since gives 10 at the start; counted as 9 when the ledger held 11, the book moved
// by 1 and differs by -2. The left joins keep books that were not counted: their movement is the
// whole sum since the start, and their counted figure and difference are null.
QString varianceQuery()
{
    // The stock at the start is the stock now less the movements since; a
    // counted book moved by what the ledger held when it was counted.
    return QStringLiteral(
        "SELECT b.ID, b.书籍类别, b.书籍名称, coalesce(b.书籍数量, 0) - coalesce(m.since, 0) AS "
        "开始时库存, CASE WHEN l.书籍ID IS NULL THEN coalesce(m.since, 0) ELSE l.账面数量 - "
        "(coalesce(b.书籍数量, 0) - coalesce(m.since, 0)) END AS 期间变动, l.盘点数量 AS 盘点数量, "
        "l.盘点数量 - l.账面数量 AS 差异 FROM tblBook b LEFT JOIN (SELECT 书籍ID, sum(变动数量) "
        "AS since FROM tblStockMove WHERE ID > (SELECT 开始位置 FROM tblStockCount WHERE ID = ?) "
        "GROUP BY 书籍ID) m ON m.书籍ID = b.ID LEFT JOIN tblStockCountLine l ON l.书籍ID = b.ID "
        "AND l.盘点ID = ? ORDER BY b.书籍类别, b.书籍名称, b.ID");
}

bool variance(DbConnection &connection, qint64 countId, QList<Line> *lines, DbError *error)
{
    lines->clear();
    DbStatement select = connection.prepare(varianceQuery(), error);
    if (!select.isValid() || !select.bind({countId, countId}, error))
        return false;
    return ForEachRow(select, error, [&] {
        Line l;
        l.book = select.rawValue(0).toLongLong();
        l.category = select.rawValue(1).toString();
        l.title = select.rawValue(2).toString();
        l.atStart = select.rawValue(3).toLongLong();
        l.movedSince = select.rawValue(4).toLongLong();
        // Null means the book has no line in this count. The conversions below turn null into 0,
        // so this flag is what tells an uncounted book from one counted as 0.
        l.counted = !select.rawValue(5).isNull();
        l.countedQuantity = select.rawValue(5).toLongLong();
        l.difference = select.rawValue(6).toLongLong();
        lines->append(l);
        return true;
    });
}

// Posts each difference as a stock change and closes the count in one transaction, so that the
// adjustments and the new state stand or fall together.
bool apply(DbConnection &connection, qint64 countId, const QString &user, int *adjusted,
           DbError *error)
{
    int changed = 0;
    const bool ok = connection.transaction(
        [&](DbError *err) {
            // Set again inside the body, so that the tally starts from zero whenever the body
            // runs.
            changed = 0;
            if (!goingOn(connection, countId, err))
                return false;
            // Lines that agree with the ledger need no movement and are left out. The left join
            // keeps a line whose book is gone from tblBook, so that it reaches ChangeStock()
            // instead of being dropped silently.
            DbStatement select = connection.prepare(
                QStringLiteral("SELECT l.书籍ID, l.盘点数量 - l.账面数量, b.书籍类别, b.书籍名称 "
                               "FROM tblStockCountLine l LEFT JOIN tblBook b ON b.ID = l.书籍ID "
                               "WHERE l.盘点ID = ? AND l.盘点数量 <> l.账面数量 ORDER BY l.书籍ID"),
                err);
            if (!select.isValid() || !select.bind({countId}, err))
                return false;
            // The differences are gathered before the first change, so that the query is not still
            // reading while stock is written; the name is kept for the refusal message.
            struct Difference
            {
                qint64 book;
                qint64 change;
                QString name;
            };
            QList<Difference> differences;
            if (!ForEachRow(select, err, [&] {
                    differences.append(
                        {select.rawValue(0).toLongLong(), select.rawValue(1).toLongLong(),
                         bookName(select.rawValue(2).toString(), select.rawValue(3).toString())});
                    return true;
                }))
                return false;
            // Ends the read before the writes below begin.
            select.reset();
            const QDateTime now = QDateTime::currentDateTime();
            for (const Difference &d : std::as_const(differences)) {
                bool done = false;
                // What is posted is the difference, not the counted figure, so that sales after
                // the counting are kept: 8 counted against 10 gives -2, and if 3 were sold since,
                // the stock goes from 7 to 5 and not back to 8.
                if (!StockLedger::ChangeStock(connection,
                                              {d.book, d.change, StockLedger::Kind::CountAdjustment,
                                               user, 0, 0, countId, now},
                                              &done, err))
                    return false;
                // The change was not made although no error occurred. One such book refuses the
                // whole count, and the message names it so that it can be counted again.
                if (!done)
                    return SetDbError(
                        err, DbError::Refused,
                        QStringLiteral("%1在盘点以后卖出或改动了,库存不够调整 %2 本,盘点没有应用。"
                                       "请重新盘点这本书。")
                            .arg(d.name)
                            .arg(d.change));
                ++changed;
            }
            // Closing the count here is what stops a second apply() from posting the same
            // differences again. The end time equals the time given to the adjustments.
            return connection.exec(QStringLiteral("UPDATE tblStockCount SET 状态 = '已应用', "
                                                  "结束时间 = ? WHERE ID = ?"),
                                   {now, countId}, err);
        },
        error);
    // A failed run reports 0, even when some books had been adjusted before the failure.
    if (adjusted)
        *adjusted = ok ? changed : 0;
    return ok;
}

bool drop(DbConnection &connection, qint64 countId, const QString &user, DbError *error)
{
    Q_UNUSED(user);
    return connection.transaction(
        [&](DbError *err) {
            // The update runs only when the count is still going on. No stock change is posted;
            // the count's row just gets its closing state and time.
            return goingOn(connection, countId, err) &&
                   connection.exec(QStringLiteral("UPDATE tblStockCount SET 状态 = '已放弃', "
                                                  "结束时间 = ? WHERE ID = ?"),
                                   {QDateTime::currentDateTime(), countId}, err);
        },
        error);
}

// Looks the text up as a code first and as a title only when no book has that code, so a text that
// is both gives the code's books alone. Blank text gives an empty list and counts as success.
bool findBooks(DbConnection &connection, const QString &text, QList<Book> *books, DbError *error)
{
    books->clear();
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return true;
    QList<CodedBook> coded;
    if (!BooksOfCode(connection, typed, &coded, error))
        return false;
    for (const CodedBook &c : std::as_const(coded))
        books->append({c.bookId, c.category, c.title});
    if (!books->isEmpty())
        return true;
    DbStatement select;
    // Shared by the first row and the rest: FindByName() already stands on the first match when it
    // returns Row, so that row must be taken before ForEachRow() moves on.
    const auto take = [&] {
        books->append({select.rawValue(0).toLongLong(), select.rawValue(1).toString(),
                       select.rawValue(2).toString()});
        return true;
    };
    switch (FindByName(connection, QStringLiteral("SELECT ID, 书籍类别, 书籍名称 FROM tblBook"),
                       {QStringLiteral("书籍名称")}, {typed}, QStringLiteral(" ORDER BY ID"),
                       &select, error)) {
    case DbStatement::Failed:
        return false;
    // No title matched, which is a success with an empty list.
    case DbStatement::Done:
        return true;
    case DbStatement::Row:
        break;
    }
    return take() && ForEachRow(select, error, take);
}

// Reads a counted sheet whole or not at all. Bad rows are gathered in refusals instead of stopping
// at the first, so that one pass shows them together; a single one makes the load fail, and loaded
// then stays 0.
bool load(DbConnection &connection, qint64 countId, SheetReader &reader, const QString &user,
          int *loaded, QStringList *refusals, DbError *error)
{
    refusals->clear();
    *loaded = 0;
    SheetRow header;
    if (!reader.next(&header))
        return SetDbError(error, DbError::Refused,
                          reader.error().isEmpty() ? QStringLiteral("文件里没有标题行。")
                                                   : reader.error());
    // -1 marks a column the header lacks. Columns may stand in any order, unknown headings are
    // ignored, and of a repeated heading the last one counts.
    int category = -1, title = -1, code = -1, quantity = -1;
    for (int c = 0; c < header.cells.size(); ++c) {
        const QString name = header.cells[c].trimmed();
        if (name == u"书籍类别")
            category = c;
        else if (name == u"书籍名称")
            title = c;
        else if (name == u"条码" || name.compare(u"ISBN", Qt::CaseInsensitive) == 0)
            code = c;
        else if (name == u"盘点数量")
            quantity = c;
    }
    // A code column alone identifies a book; without it both category and title are needed.
    if (quantity < 0 || (code < 0 && (category < 0 || title < 0)))
        return SetDbError(error, DbError::Refused,
                          QStringLiteral("标题行要有“盘点数量”,和“书籍类别”“书籍名称”两列"
                                         "(或者“条码”一列)。"));
    int count = 0;
    const bool ok = connection.transaction(
        [&](DbError *err) {
            count = 0;
            refusals->clear();
            if (!goingOn(connection, countId, err))
                return false;
            SheetRow row;
            while (reader.next(&row)) {
                // A row may have fewer cells than the header; a missing cell or column reads as
                // empty text.
                const auto cell = [&](int c) {
                    return c >= 0 && c < row.cells.size() ? row.cells[c].trimmed() : QString();
                };
                // The reader leaves out rows of empty cells; this also skips those holding nothing
                // but spaces.
                if (std::all_of(row.cells.cbegin(), row.cells.cend(),
                                [](const QString &c) { return c.trimmed().isEmpty(); }))
                    continue;
                const QString where = QStringLiteral("第 %1 行:").arg(row.line);
                bool whole = false;
                // An empty cell or one such as "12.5" leaves whole false and is refused, not taken
                // as 0 or rounded.
                const qint64 figure = cell(quantity).toLongLong(&whole);
                if (!whole || figure < 0) {
                    refusals->append(
                        where +
                        QStringLiteral("盘点数量“%1”不是 0 或更大的整数").arg(cell(quantity)));
                    continue;
                }
                QList<Book> books;
                // A filled code decides alone: one that matches no book is refused even if the row
                // also has a category and title. Those are used when the code cell is empty or the
                // column is absent.
                if (code >= 0 && !cell(code).isEmpty()) {
                    QList<CodedBook> coded;
                    if (!BooksOfCode(connection, cell(code), &coded, err))
                        return false;
                    for (const CodedBook &c : std::as_const(coded))
                        books.append({c.bookId, c.category, c.title});
                } else if (category >= 0 && title >= 0) {
                    QVariantList found;
                    bool there = false;
                    if (!ReadRowByName(connection,
                                       QStringLiteral("SELECT ID, 书籍类别, 书籍名称 FROM tblBook"),
                                       {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")},
                                       {cell(category), cell(title)},
                                       QStringLiteral(" ORDER BY ID LIMIT 1"), &found, &there, err))
                        return false;
                    if (there)
                        books.append(
                            {found[0].toLongLong(), found[1].toString(), found[2].toString()});
                }
                // More than one book can only come from a shared code, since the lookup by name
                // stops at one row; hence the message asks for category and title.
                if (books.size() != 1) {
                    refusals->append(
                        where + (books.isEmpty()
                                     ? QStringLiteral("库里没有这本书")
                                     : QStringLiteral("条码“%1”是 %2 本书的,请写书籍类别和书籍名称")
                                           .arg(cell(code))
                                           .arg(books.size())));
                    continue;
                }
                // Recorded without add, so of two rows for one book the later figure stands: 4 and
                // then 6 give 6, not 10. Both rows still count as loaded. A figure above the upper
                // limit is refused by record() and ends the load at once, without an entry in
                // refusals.
                if (!record(connection, countId, books[0].id, figure, false, user, nullptr, err))
                    return false;
                ++count;
            }
            // next() returns false both at the end and on a read failure, so without this check a
            // file broken halfway would pass as a complete one.
            if (!reader.error().isEmpty())
                return SetDbError(err, DbError::Refused, reader.error());
            // Failing here, after the last row, withdraws the rows recorded so far; the list stays
            // filled for the caller to show.
            if (!refusals->isEmpty())
                return SetDbError(
                    err, DbError::Refused,
                    QStringLiteral("有 %1 行不能读入,盘点表没有读入。").arg(refusals->size()));
            return true;
        },
        error);
    if (ok)
        *loaded = count;
    return ok;
}

} // namespace StockCount
