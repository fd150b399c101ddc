// vellomar-db generate PATH --sales N [...]: a large database for the benchmarks,
// the same counts always giving the same rows.
#include "DbTool.h"

#include "Schema.h"
#include "SchemaVersion.h"
#include "StockLedger.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace DbTool {
namespace {

int generate(const QString &path, const QHash<QString, QString> &options)
{
    qint64 sales = -1;
    qint64 members = 1000;
    qint64 books = 5000;
    qint64 categories = 50;
    qint64 units = 20;
    qint64 levels = 2;
    QDate today = QDate::currentDate();
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        const QString &name = it.key();
        const QString &value = it.value();
        bool ok = true;
        if (name == u"--sales")
            sales = value.toLongLong(&ok);
        else if (name == u"--members")
            members = value.toLongLong(&ok);
        else if (name == u"--books")
            books = value.toLongLong(&ok);
        else if (name == u"--categories")
            categories = value.toLongLong(&ok);
        else if (name == u"--units")
            units = value.toLongLong(&ok);
        else if (name == u"--levels")
            levels = value.toLongLong(&ok);
        else if (name == u"--today")
            ok = (today = QDate::fromString(value, Qt::ISODate)).isValid();
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (sales < 0 || members < 1 || books < 1 || categories < 1 || units < 1 || levels < 2)
        return usage();

    if (QFileInfo::exists(path)) {
        say(QStringLiteral("文件 %1 已经存在,不会覆盖它。").arg(path));
        return 1;
    }
    // The rows go into a file beside the target that takes its name only when
    // it is complete, so an interrupted run never leaves a partial database
    // under the name. A file of that name is the leftover of such a run.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    DbError error;
    std::shared_ptr<DbConnection> db =
        DbConnection::open(partial, DbConnection::OpenMode::Create, &error);
    if (!db) {
        say(error.message);
        return 1;
    }
    // A new file that is removed again when anything fails: no journal is needed
    // while it fills, and a large cache keeps the indexes in memory.
    for (const char *pragma :
         {"PRAGMA journal_mode=OFF", "PRAGMA synchronous=OFF", "PRAGMA cache_size=-1000000"})
        db->exec(QString::fromLatin1(pragma), {}, &error);
    // The same counts always give the same rows.
    QRandomGenerator random(42);
    const bool ok = db->transaction(
        [&](DbError *err) {
            // The indexes are built once the rows are in: much faster than row by row.
            for (const QString &statement : Schema::tableStatements()) {
                if (!db->exec(statement, {}, err))
                    return false;
            }
            Inserter kind(*db, QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                          err);
            for (qint64 k = 0; k < categories; ++k) {
                if (!kind({QStringLiteral("类别%1").arg(k + 1)}))
                    return false;
            }
            Inserter step(
                *db, QStringLiteral("INSERT INTO tblStep (等级打折率, 等级名称) VALUES (?, ?)"),
                err);
            if (!step({money(10000), QStringLiteral("普通会员")}) ||
                !step({money(8500), QStringLiteral("金卡会员")}))
                return false;
            // Further levels that no member has, for the level lists.
            for (qint64 l = 2; l < levels; ++l) {
                if (!step({money(9900 - l * 10), QStringLiteral("等级%1").arg(l + 1)}))
                    return false;
            }
            Inserter unit(*db, QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES (?)"), err);
            for (qint64 u = 0; u < units; ++u) {
                if (!unit({QStringLiteral("单位%1").arg(u + 1)}))
                    return false;
            }
            Inserter member(
                *db,
                QStringLiteral("INSERT INTO tblMember (会员单位, 会员等级, 会员名称, 手机) "
                               "VALUES (?, ?, ?, ?)"),
                err);
            for (qint64 m = 0; m < members; ++m) {
                if (!member({QStringLiteral("单位%1").arg(m % units + 1),
                             m % 3 ? QStringLiteral("普通会员") : QStringLiteral("金卡会员"),
                             QStringLiteral("会员%1").arg(m + 1),
                             QStringLiteral("138%1").arg(10000000 + m)}))
                    return false;
            }
            Inserter book(
                *db,
                QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                               "VALUES (?, ?, ?, ?)"),
                err);
            for (qint64 b = 0; b < books; ++b) {
                if (!book({QStringLiteral("类别%1").arg(b % categories + 1),
                           QStringLiteral("书名%1").arg(b + 1), 1000,
                           money(100000 + 500 * random.bounded(2000))}))
                    return false;
            }
            // The stock the shop starts with, two years before the day (the
            // same counts give the same file); the generated sales leave it
            // as it is.
            if (!StockLedger::RecordStocks(*db, StockLedger::Kind::Opening, 0, QString(), err,
                                           today.addDays(-730).startOfDay()))
                return false;
            Inserter sale(
                *db,
                QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, "
                               "书籍数量, 收入价格, 备注, CurrentUser) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                err);
            Inserter count(*db,
                           QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                          "VALUES (?, ?, ?)"),
                           err);
            for (qint64 s = 0; s < sales; ++s) {
                const qint64 m = random.bounded(int(members));
                const qint64 b = random.bounded(int(books));
                const QString memberName = QStringLiteral("会员%1").arg(m + 1);
                const QString kindName = QStringLiteral("类别%1").arg(b % categories + 1);
                // Spread over the last two years, with one sale in twenty on the day itself.
                const int daysBack = random.bounded(20) == 0 ? 0 : int(random.bounded(730));
                const int second = int(random.bounded(86400));
                const QString when = today.addDays(-daysBack).toString(Qt::ISODate) +
                                     QStringLiteral(" %1:%2:%3")
                                         .arg(second / 3600, 2, 10, QChar(u'0'))
                                         .arg(second / 60 % 60, 2, 10, QChar(u'0'))
                                         .arg(second % 60, 2, 10, QChar(u'0'));
                if (!sale({memberName, when, kindName, QStringLiteral("书名%1").arg(b + 1),
                           1 + int(random.bounded(5)), money(100000 + 500 * random.bounded(4000)),
                           s % 10 == 0 ? QStringLiteral("备注%1").arg(s) : QString(),
                           QStringLiteral("admin")}) ||
                    !count({memberName, kindName, QStringLiteral("单位%1").arg(m % units + 1)}))
                    return false;
            }
            for (const QString &statement : Schema::indexStatements() + Schema::viewStatements()) {
                if (!db->exec(statement, {}, err))
                    return false;
            }
            return SchemaVersion::stampNew(*db, err);
        },
        &error);
    db.reset();
    if (!ok) {
        say(error.message);
        QFile::remove(partial);
        return 1;
    }
    if (!QFile::rename(partial, path)) {
        say(QStringLiteral("不能把 %1 改名为 %2,没有建立数据库。").arg(partial, path));
        QFile::remove(partial);
        return 1;
    }
    say(QStringLiteral("已建立 %1: %2 条销售, %3 个会员, %4 种书, %5 个类别。")
            .arg(path)
            .arg(sales)
            .arg(members)
            .arg(books)
            .arg(categories));
    return 0;
}

} // namespace

int generateCommand(const CommandLine &line)
{
    return generate(line.positional[0], line.values);
}

} // namespace DbTool
