/*
 * Keeps the codes of books in tblBookCode: finds the books of a code, lists, adds and removes a
 * book's codes, and gives a book an in-store one. Each operation comes twice: the form on a
 * DbConnection does the work, and the form on a clsCurrentDb gets the connection through
 * onConnection() and calls the first. BooksOfCode puts what was typed into normal form itself,
 * while adding and removing take the thirteen digits as they are kept. GiveInStoreCode builds on
 * CodesOfBook and AddBookCode inside one transaction.
 */
#include "BookCodes.h"

#include "BookCode.h"
#include "DbConnection.h"
#include "clsCurrentDb.h"

namespace {

bool refuse(DbError *error, const QString &why)
{
    return SetDbError(error, DbError::Refused, why);
}

// Runs f on the connection of a clsCurrentDb, or says that it is closed.
template<typename F> bool onConnection(clsCurrentDb &db, DbError *error, F f)
{
    // From here on err is never null, and it is reset first, so that an error left by an earlier
    // call is not taken for one of this call.
    DbError local;
    DbError *err = error ? error : &local;
    *err = DbError();
    DbConnection *connection = db.connection();
    if (!connection)
        return SetDbError(err, DbError::NotOpen,
                          QStringLiteral("数据库没有打开,不能执行这个操作。"));
    return f(*connection, err);
}

bool isNormalForm(const QString &code)
{
    if (code.size() != 13)
        return false;
    for (QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// One step answers the question: a row means found, the end means not found. The return value
// tells only whether the query ran, so a caller must test it before *found.
bool exists(DbConnection &db, const QString &sql, const QVariantList &values, bool *found,
            DbError *error)
{
    DbStatement statement = db.prepare(sql, error);
    if (!statement.isValid() || !statement.bind(values, error))
        return false;
    const DbStatement::StepResult step = statement.step(error);
    *found = step == DbStatement::Row;
    return step != DbStatement::Failed;
}

} // namespace

bool BooksOfCode(DbConnection &db, const QString &code, QList<CodedBook> *books, DbError *error)
{
    books->clear();
    const BookCode::Checked checked = BookCode::check(code);
    // Text that is no code matches no book and is not an error: the list stays empty and the
    // result is true.
    if (!checked.usable())
        return true;
    DbStatement select = db.prepare(
        QStringLiteral("SELECT b.ID, b.书籍类别, b.书籍名称, c.未校验, b.书籍单价 FROM "
                       "tblBookCode c JOIN "
                       "tblBook b ON b.ID = c.书籍ID WHERE c.条码 = ? ORDER BY b.书籍类别, "
                       "b.书籍名称, b.ID"),
        error);
    if (!select.isValid() || !select.bind({checked.code}, error))
        return false;
    const bool read = ForEachRow(select, error, [&] {
        const DbCell price = select.cell(4);
        books->append({select.cell(0).integer, select.rawValue(1).toString(),
                       select.rawValue(2).toString(), select.cell(3).integer != 0,
                       price.type == DbCell::Null
                           ? std::nullopt
                           : std::optional<Currency>(Currency::fromUnits(price.integer))});
        return true;
    });
    if (!read)
        books->clear();
    return read;
}

// The result of the call is dropped here, so an empty list may mean no such book or a failure;
// only *error tells them apart.
QList<CodedBook> BooksOfCode(clsCurrentDb &db, const QString &code, DbError *error)
{
    QList<CodedBook> books;
    onConnection(db, error,
                 [&](DbConnection &c, DbError *err) { return BooksOfCode(c, code, &books, err); });
    return books;
}

bool CodesOfBook(DbConnection &db, qint64 bookId, QList<BookCodeEntry> *codes, DbError *error)
{
    codes->clear();
    DbStatement select = db.prepare(
        QStringLiteral("SELECT 条码, 未校验 FROM tblBookCode WHERE 书籍ID = ? ORDER BY ID"), error);
    if (!select.isValid() || !select.bind({bookId}, error))
        return false;
    const bool read = ForEachRow(select, error, [&] {
        codes->append({select.rawValue(0).toString(), select.cell(1).integer != 0});
        return true;
    });
    if (!read)
        codes->clear();
    return read;
}

QList<BookCodeEntry> CodesOfBook(clsCurrentDb &db, qint64 bookId, DbError *error)
{
    QList<BookCodeEntry> codes;
    onConnection(db, error, [&](DbConnection &c, DbError *err) {
        return CodesOfBook(c, bookId, &codes, err);
    });
    return codes;
}

bool AddBookCode(DbConnection &db, qint64 bookId, const QString &code, bool unchecked,
                 DbError *error)
{
    if (!isNormalForm(code))
        return refuse(error, QStringLiteral("条码“%1”不是 13 位数字,没有保存。").arg(code));
    return db.transaction(
        [&](DbError *err) {
            bool book = false;
            if (!exists(db, QStringLiteral("SELECT 1 FROM tblBook WHERE ID = ?"), {bookId}, &book,
                        err))
                return false;
            if (!book)
                return refuse(err,
                              QStringLiteral("这本书已经不在了(可能被别人删除),条码没有保存。"));
            qint64 changed = 0;
            // The update goes first: when the book has the code already, only its 未校验 mark changes
            // and no second row is made. The insert runs only when no row matched.
            if (!db.exec(QStringLiteral(
                             "UPDATE tblBookCode SET 未校验 = ? WHERE 书籍ID = ? AND 条码 = ?"),
                         {unchecked, bookId, code}, err, &changed))
                return false;
            return changed > 0 ||
                   db.exec(QStringLiteral(
                               "INSERT INTO tblBookCode (书籍ID, 条码, 未校验) VALUES (?, ?, ?)"),
                           {bookId, code, unchecked}, err);
        },
        error);
}

bool AddBookCode(clsCurrentDb &db, qint64 bookId, const QString &code, bool unchecked,
                 DbError *error)
{
    return onConnection(db, error, [&](DbConnection &c, DbError *err) {
        return AddBookCode(c, bookId, code, unchecked, err);
    });
}

// The code is compared as it stands, so it has to be the thirteen digits as stored. A code the
// book does not have deletes no row and is no failure.
bool RemoveBookCode(DbConnection &db, qint64 bookId, const QString &code, DbError *error)
{
    return db.exec(QStringLiteral("DELETE FROM tblBookCode WHERE 书籍ID = ? AND 条码 = ?"),
                   {bookId, code}, error);
}

bool RemoveBookCode(clsCurrentDb &db, qint64 bookId, const QString &code, DbError *error)
{
    return onConnection(db, error, [&](DbConnection &c, DbError *err) {
        return RemoveBookCode(c, bookId, code, err);
    });
}

// Asking twice for one book gives the same code, since an in-store code it has already, also one
// from 21 to 29, is returned as it is.
bool GiveInStoreCode(DbConnection &db, qint64 bookId, QString *code, DbError *error)
{
    QString given;
    const bool ok = db.transaction(
        [&](DbError *err) {
            given.clear();
            QList<BookCodeEntry> codes;
            if (!CodesOfBook(db, bookId, &codes, err))
                return false;
            for (const BookCodeEntry &entry : std::as_const(codes)) {
                if (BookCode::isInStore(entry.code)) {
                    given = entry.code;
                    return true;
                }
            }
            // The book's own number, unless a code brought in from elsewhere
            // holds it: then the one after the highest in-store code there is.
            QString candidate = bookId >= 0 && bookId < BookCode::InStoreNumbers
                                    ? BookCode::inStoreCode(bookId)
                                    : QString();
            // A book ID that does not fit the ten digits has no number of its own and goes the
            // same way as one whose code is taken.
            bool taken = candidate.isEmpty();
            if (!taken && !exists(db, QStringLiteral("SELECT 1 FROM tblBookCode WHERE 条码 = ?"),
                                  {candidate}, &taken, err))
                return false;
            if (taken) {
                // Codes of thirteen digits sort as text just as they do as numbers, so the bounds
                // take in the prefix 20 and leave out 21 to 29.
                DbStatement highest = db.prepare(
                    QStringLiteral(
                        "SELECT max(条码) FROM tblBookCode WHERE 条码 >= ? AND 条码 < ?"),
                    err);
                if (!highest.isValid() ||
                    !highest.bind(
                        {QStringLiteral("2000000000000"), QStringLiteral("2100000000000")}, err) ||
                    highest.step(err) != DbStatement::Row)
                    return false;
                // Drops the prefix and the check digit: 2000000000428 gives 42, so the next number
                // is 43 and its code 2000000000435. With no code in the range max() still returns
                // a row, a null one, and the numbers start at 1.
                const qint64 next = highest.rawValue(0).toString().mid(2, 10).toLongLong() + 1;
                highest = DbStatement();
                if (next >= BookCode::InStoreNumbers)
                    return refuse(err, QStringLiteral("店内条码已经用完了。"));
                candidate = BookCode::inStoreCode(next);
            }
            if (!AddBookCode(db, bookId, candidate, false, err))
                return false;
            given = candidate;
            return true;
        },
        error);
    // *code is written only when the transaction went through; a caller that does not need the
    // code may pass null.
    if (ok && code)
        *code = given;
    return ok;
}

bool GiveInStoreCode(clsCurrentDb &db, qint64 bookId, QString *code, DbError *error)
{
    return onConnection(db, error, [&](DbConnection &c, DbError *err) {
        return GiveInStoreCode(c, bookId, code, err);
    });
}
