#pragma once

#include "DbError.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

class DbConnection;
class DbStatement;

// What a column holds, and so how the record set reads it and how a typed text
// is turned into a value for it.
enum class FieldType {
    Key,      // the auto-numbered ID: qint64
    Text,     // QString, compared without regard to letter case
    LongText, // multi-line QString
    Integer,  // qint64 within the 32-bit range of the older engine's long integer
    Decimal,  // a fraction such as a rate: Currency (four decimals)
    Money,    // Currency
    DateTime, // QDateTime in local time
    YesNo,    // bool
    Real,     // double; only from expressions the schema does not know
    Unknown,  // an expression whose type the engine decides row by row
};

// The tables of the database: the shop's nine, tblBookReturn, the returns of
// sale lines, tblBookCode, the codes books are found by, the receipts with
// their lines and the payment kinds, the stock ledger tblStockMove and the
// stock-takings tblStockCount and tblStockCountLine, and tblBasketIdentity,
// the baskets a counter's outbox has sent, the trail of changes tblAudit and
// the reorder levels tblBookReorder and tblKindReorder. This is the one place
// where tables, columns and their types are written down: the record set and
// the look-up take each column's type from here.
namespace Schema {

struct Column
{
    QString name;
    FieldType type;
    // The least value an integer column may hold (a stock below zero cannot be).
    qint64 minimum = -2147483647LL - 1;
};

struct Table
{
    QString name;
    QList<Column> columns;
    // Columns, in index order, that get an index of their own (several names:
    // one index over all of them).
    QList<QStringList> indexes;
    // Columns whose values together may occur in one row only.
    QList<QStringList> uniqueIndexes = {};
    // The schema version that added the table (SchemaVersion); the nine
    // tables of the shop's first files are there from version 1.
    int since = 1;
    // Columns whose values together name one row only, kept so by the
    // program's checks rather than by an index (see distinctNames).
    QList<QStringList> namesApart = {};
};

const QList<Table> &tables();
const Table *table(QStringView name); // any letter case; nullptr when absent
// The columns whose values together name one row only, letter case aside
// (FoldCase): the unique indexes, and the names the program keeps apart.
QList<QStringList> distinctNames(const Table &table);
// Whether the table has the auto-numbered ID.
bool hasKey(const Table &table);
// On a server, a table without a key has one more column, rowid, that numbers
// its rows in the order they were added, as the file's engine numbers every
// row by itself: the statements' rowid and the order of the table's rows rest
// on it. Its definition, for CREATE TABLE and ALTER TABLE … ADD COLUMN.
QString serverRowNumberColumn();
// FieldType::Unknown when the table or the column is not in the schema.
FieldType columnType(QStringView table, QStringView column);
// The type of a result column of a prepared statement: the schema's for a
// column of a table it knows, else what the column's table declares;
// FieldType::Unknown for an expression.
FieldType columnType(const DbStatement &statement, int column);

// Where the statements run: the indexes of a server leave out the long-text
// columns (see indexStatements).
enum class Engine { File, Server };

// The CREATE TABLE, CREATE INDEX and CREATE VIEW statements of a file, in order.
QStringList createStatements();
// The same for one table.
QString tableStatement(const Table &table, Engine engine = Engine::File);
QStringList indexStatements(const Table &table, Engine engine = Engine::File);
// The same in two parts, for filling a new file before its indexes exist.
QStringList tableStatements();
QStringList indexStatements(Engine engine = Engine::File);
// Read-only views of the tables that hold money or rates, for reading the data
// with other tools: every column of the table under its own name, money and
// rates as decimals (12.5 for the stored 125000). The view's name for a table;
// empty when it has none.
QString viewName(const Table &table);
QStringList viewStatements(Engine engine = Engine::File);

// On a server, the change numbers of each table a counter's local copy holds
// (LocalCopy::tables()) in tblChangeNumber (表名, 分片, 变更号): a trigger of
// the table, once per statement that writes to it, sets one of the table's
// ChangeNumberShards rows (the one of the transaction's number modulo their
// count) to the number of the writing transaction (txid_current()). A row
// names the last transaction that wrote through it, so a copy that holds
// every row's number as it is now holds that table as it is. One row per
// table would make every two sales at once wait for each other and have one
// of them run again; with the rows apart, two rarely meet. A file keeps none:
// counters keep local copies of a server only. The statements make what is
// missing and leave what is there (also for an upgrade).
inline constexpr char ChangeNumberTable[] = "tblChangeNumber";
inline constexpr int ChangeNumberShards = 64;
QStringList changeNumberStatements();

// What a new database holds besides its tables: the rows every shop starts
// with (the payment kinds), or nothing, for a database that rows are copied into.
enum class Contents { Starting, Empty };

// Creates every table, index and view in one transaction, marks the database
// with the present version and adds the starting rows.
bool create(DbConnection &connection, DbError *error, Contents contents = Contents::Starting);
// The rows a shop starts with: the payment kinds 现金 (cash), 银行卡, 微信,
// 支付宝 and 其他. Inside the caller's transaction.
bool addStartingRows(DbConnection &connection, DbError *error);
// The same in two steps inside the caller's transaction, for filling a new
// database before it has its indexes (building an index once is much faster
// than growing it row by row): the tables, then the indexes, the views, on a
// server the change numbers, and the mark.
bool createTables(DbConnection &connection, DbError *error);
bool createIndexes(DbConnection &connection, DbError *error);
// A new database file with the schema and nothing in it; refuses a file that
// exists. Returns the open connection.
std::shared_ptr<DbConnection> createDatabase(const QString &path, DbError *error,
                                             Contents contents = Contents::Starting);

// How values are kept in the file.
inline constexpr char DateTimeStorageFormat[] = "yyyy-MM-dd HH:mm:ss";
inline constexpr qint64 IntegerMin = -2147483647LL - 1;
inline constexpr qint64 IntegerMax = 2147483647LL;

} // namespace Schema
