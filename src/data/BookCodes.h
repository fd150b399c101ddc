#pragma once

#include "Currency.h"
#include "DbError.h"

#include <QList>
#include <QString>

class DbConnection;
class clsCurrentDb;

// The codes of the books (tblBookCode): what a scan at the counter, the
// stock-in screen and the import read and write. Codes are in their normal
// form (BookCode::check): the look-ups read a typed or scanned text through
// check() first, so that an ISBN-10 finds the book stored under its ISBN-13.
//
// The forms pass CurrentDb (or their own clsCurrentDb); the classes under
// them pass a connection.

// A book a code names.
struct CodedBook
{
    qint64 bookId = 0;
    QString category;              // 书籍类别
    QString title;                 // 书籍名称
    bool unchecked = false;        // the code was kept with a wrong check digit
    std::optional<Currency> price; // 书籍单价, which tells editions and old stock apart
};

// The books a code names, by category and title (empty when none does, or
// when the text is no code at all: BookCode::check tells which). False, with
// *error, when the table cannot be read.
bool BooksOfCode(DbConnection &db, const QString &code, QList<CodedBook> *books, DbError *error);
QList<CodedBook> BooksOfCode(clsCurrentDb &db, const QString &code, DbError *error = nullptr);

// A code of one book.
struct BookCodeEntry
{
    QString code; // thirteen digits
    bool unchecked = false;
};

// The codes of a book, in the order they were given.
bool CodesOfBook(DbConnection &db, qint64 bookId, QList<BookCodeEntry> *codes, DbError *error);
QList<BookCodeEntry> CodesOfBook(clsCurrentDb &db, qint64 bookId, DbError *error = nullptr);

// Gives a book a code in its normal form; a code the book has already keeps
// its row and takes the new mark. Refuses (DbError::Refused) a code that is
// not in the normal form and a book that does not exist.
bool AddBookCode(DbConnection &db, qint64 bookId, const QString &code, bool unchecked,
                 DbError *error);
bool AddBookCode(clsCurrentDb &db, qint64 bookId, const QString &code, bool unchecked,
                 DbError *error = nullptr);

// Takes one code from a book; the other books of the code keep it.
bool RemoveBookCode(DbConnection &db, qint64 bookId, const QString &code, DbError *error);
bool RemoveBookCode(clsCurrentDb &db, qint64 bookId, const QString &code, DbError *error = nullptr);

// Gives a book an in-store code (BookCode::inStoreCode) that no book has, in
// one transaction, and returns it in *code; a book that has one already gets
// that one back.
bool GiveInStoreCode(DbConnection &db, qint64 bookId, QString *code, DbError *error);
bool GiveInStoreCode(clsCurrentDb &db, qint64 bookId, QString *code, DbError *error = nullptr);
