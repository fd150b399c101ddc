// vellomar-db demo PATH: a small example shop in a database that init has just made.
#include "DbTool.h"

#include "Currency.h"
#include "Schema.h"
#include "StockLedger.h"

#include <QDate>
#include <QRandomGenerator>

#include <iterator>

namespace DbTool {
namespace {

// True when the file holds nothing but the administrator that init made and
// the payment kinds every shop starts with: the only kind of database the demo
// shop may be added to.
bool holdsOnlyTheAdministrator(DbConnection &db, bool *empty, DbError *error)
{
    *empty = false;
    // The answer is in *empty, while the return value only says whether the queries worked: a
    // database with data gives true with *empty left false.
    for (const Schema::Table &table : Schema::tables()) {
        if (table.name == u"tblPayKind")
            continue;
        DbStatement count = db.prepare(
            QStringLiteral("SELECT count(*) FROM %1").arg(db.quotedName(table.name)), error);
        if (!count.isValid() || count.step(error) != DbStatement::Row)
            return false;
        const qint64 rows = count.cell(0).integer;
        // One row in tblUser is allowed and none in the other tables counted: 1 > 1 is false and
        // goes on, 2 > 1 stops the search.
        if (rows > (table.name == u"tblUser" ? 1 : 0))
            return true;
    }
    *empty = true;
    return true;
}

// Writes the whole shop in one transaction, so a failure at any row leaves the database as it was.
// Levels, units and members are built from lists that the sales use again by index, and the books
// come before the sales because the stock movements need their IDs.
int demo(const QString &path)
{
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(path, &error);
    if (!db) {
        say(error.message + QStringLiteral(" 请先用 init 建立数据库。"));
        return 1;
    }
    // The fixed seed makes each run draw the same members, books, quantities and day offsets; only
    // the dates move with the current day.
    QRandomGenerator random(20070101);
    // Read once, so that all dates count from the same day even if midnight passes during the run.
    const QDate today = QDate::currentDate();
    // Set inside the transaction and read after it, to tell a refusal from a database error.
    bool empty = false;
    const bool ok = db->transaction(
        [&](DbError *err) {
            // Checked inside the transaction, so that no copy can start a shop meanwhile.
            if (!holdsOnlyTheAdministrator(*db, &empty, err) || !empty)
                return false;
            const QStringList kinds = {QStringLiteral("小说"), QStringLiteral("诗歌"),
                                       QStringLiteral("历史"), QStringLiteral("少儿"),
                                       QStringLiteral("计算机")};
            // If the statement cannot be prepared, the first call of the Inserter returns false
            // with err already set, so the preparation needs no check of its own here or below.
            Inserter kind(*db, QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                          err);
            for (const QString &k : kinds) {
                if (!kind({k}))
                    return false;
            }
            Inserter step(
                *db,
                QStringLiteral("INSERT INTO tblStep (备注, 等级打折率, 等级名称) VALUES (?, ?, ?)"),
                err);
            // The values follow the column order of the statement: remark, rate, name. The rates
            // are 1, 0.95 and 0.85, and the array rates further down must keep the same order.
            if (!step({QStringLiteral("不打折"), money(10000), QStringLiteral("普通会员")}) ||
                !step({QString(), money(9500), QStringLiteral("银卡会员")}) ||
                !step({QStringLiteral("八五折"), money(8500), QStringLiteral("金卡会员")}))
                return false;
            const QStringList units = {QStringLiteral("星光中学"), QStringLiteral("长河图书馆"),
                                       QStringLiteral("东城区少年宫")};
            const QStringList heads = {QStringLiteral("王建国"), QStringLiteral("刘芳"),
                                       QStringLiteral("陈志强")};
            Inserter unit(
                *db,
                QStringLiteral("INSERT INTO tblUnit (单位法人, 单位名称, 地址, 电话, 法人电话) "
                               "VALUES (?, ?, ?, ?, ?)"),
                err);
            // The lists heads and units go in pairs and must have equal length. The street number
            // of the third unit is 10 + 2 * 7 = 24.
            for (int i = 0; i < units.size(); ++i) {
                if (!unit({heads[i], units[i], QStringLiteral("城南路 %1 号").arg(10 + i * 7),
                           QStringLiteral("010-6655%1").arg(1200 + i),
                           QStringLiteral("1390000%1").arg(1000 + i)}))
                    return false;
            }
            const QStringList members = {QStringLiteral("张伟"), QStringLiteral("李娜"),
                                         QStringLiteral("王磊"), QStringLiteral("赵敏"),
                                         QStringLiteral("孙丽"), QStringLiteral("周杰"),
                                         QStringLiteral("吴婷"), QStringLiteral("郑浩")};
            const QStringList levels = {QStringLiteral("普通会员"), QStringLiteral("银卡会员"),
                                        QStringLiteral("金卡会员")};
            Inserter member(
                *db,
                QStringLiteral(
                    "INSERT INTO tblMember (备注, 会员单位, 会员等级, 会员名称, 年龄, 手机, "
                    "邮箱, 宅电, 职务, 住址) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                err);
            // Unit and level both go round by the member's index: member 7 gets 7 % 3 = 1, the
            // second unit and the second level. The sales work out a member's unit and discount
            // from the same remainder, so a change here must be made there too.
            for (int i = 0; i < members.size(); ++i) {
                if (!member({QString(), units[i % units.size()], levels[i % levels.size()],
                             members[i], QString::number(25 + i * 3),
                             QStringLiteral("1380000%1").arg(2000 + i),
                             QStringLiteral("member%1@example.com").arg(i + 1), QString(),
                             i % 2 ? QStringLiteral("教师") : QStringLiteral("职员"),
                             QStringLiteral("花园小区 %1 栋").arg(i + 1)}))
                    return false;
            }
            // The pointers refer to string literals, which live as long as the program, so nothing
            // is owned here.
            struct Book
            {
                const char16_t *kind;
                const char16_t *title;
                // In ten-thousandths: 598000 is 59.80.
                qint64 price;
                const char16_t *code; // an example ISBN-13 with its right check digit
            };
            const Book books[] = {
                {u"小说", u"红楼梦", 598000, u"9787020002207"},
                {u"小说", u"围城", 290000, u"9787020090006"},
                {u"小说", u"平凡的世界", 798000, u"9787530214664"},
                {u"诗歌", u"唐诗三百首", 250000, u"9787101010176"},
                {u"诗歌", u"宋词选", 225000, u"9787020013937"},
                {u"历史", u"史记", 1280000, u"9787101115086"},
                {u"历史", u"万历十五年", 360000, u"9787508230344"},
                {u"少儿", u"小王子", 185000, u"9787020042579"},
                {u"少儿", u"安徒生童话", 320000, u"9787535505439"},
                {u"计算机", u"C++ 程序设计", 890000, nullptr}, // a book without a code
            };
            // The books come in with 200 copies each, and the sales below take
            // theirs away, each with its movement of the stock.
            Inserter code(*db,
                          QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) "
                                         "VALUES (?, ?, 0)"),
                          err);
            // Keeps the IDs in the order of books, so that one index finds both the book and its
            // ID.
            QList<qint64> bookIds;
            for (const Book &b : books) {
                qint64 id = 0;
                // The new ID comes back through RETURNING and is needed at once for the code row.
                // A book whose code is null skips that second insert.
                if (!db->insert(QStringLiteral("INSERT INTO tblBook (备注, 书籍类别, 书籍名称, "
                                               "书籍数量, 书籍单价) VALUES (?, ?, ?, ?, ?) "
                                               "RETURNING ID"),
                                {QString(), QString::fromUtf16(b.kind), QString::fromUtf16(b.title),
                                 200, money(b.price)},
                                &id, err) ||
                    (b.code && !code({id, QString::fromUtf16(b.code)})))
                    return false;
                bookIds << id;
            }
            // The books were inserted with their 200 copies directly, so the movements behind that
            // stock are recorded here, after the last book and before the first sale. The check
            // command compares each book's stock with the sum of its movements.
            if (!StockLedger::RecordStocks(*db, StockLedger::Kind::StockIn, 0,
                                           QStringLiteral("admin"), err))
                return false;
            Inserter note(
                *db,
                QStringLiteral(
                    "INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, 提醒日期) "
                    "VALUES (?, ?, ?, ?)"),
                err);
            // Days from today, so that the example has reminders that are past, due and still to
            // come.
            const int offsets[] = {-10, -3, 0, 0, 2, 5, 12, 30};
            for (int i = 0; i < int(std::size(offsets)); ++i) {
                // The second of the two reminders due today goes to all members; the others each
                // name one. For i = 4 that is the fifth member, two days from now.
                const bool all = i == 3;
                if (!note({all ? QStringLiteral("全部会员") : members[i % members.size()], all,
                           all ? QStringLiteral("店庆打折活动") : QStringLiteral("会员卡续期"),
                           stored(today.addDays(offsets[i]).startOfDay())}))
                    return false;
            }
            // The returned ID ties the stock movement to its sale.
            const QString sale =
                QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, "
                               "书籍数量, 收入价格, 备注, CurrentUser) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 'admin') RETURNING ID");
            Inserter count(*db,
                           QStringLiteral("INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) "
                                          "VALUES (?, ?, ?)"),
                           err);
            // Indexed by m % 3, just as the levels were given to the members, so each sale gets
            // its buyer's discount.
            const qint64 rates[] = {10000, 9500, 8500};
            // Each sale takes 2 copies on average, so 300 sales over 10 books use about 60 of each
            // book's 200.
            for (int i = 0; i < 300; ++i) {
                // The draws come in a fixed order: member, book, quantity, day. Adding, removing
                // or moving one changes the data of all the sales after it.
                const int m = int(random.bounded(members.size()));
                const int bookIndex = int(random.bounded(int(std::size(books))));
                const Book &b = books[bookIndex];
                // One to three copies, as bounded(3) gives 0 to 2.
                const int quantity = 1 + int(random.bounded(3));
                // Price times quantity times rate: two copies at 598000 make 1196000 units, and
                // the rate 9500 brings that to 1136200, which is 113.62.
                const qint64 amount = Currency::fromUnits(b.price * quantity)
                                          .multipliedBy(Currency::fromUnits(rates[m % 3]))
                                          ->units();
                // From today back to 59 days ago.
                const QDate day = today.addDays(-int(random.bounded(60)));
                qint64 saleId = 0;
                bool sold = false;
                // The sale goes in first because the stock movement needs its ID. The movement
                // takes the quantity as a negative number and carries the day of the sale, not the
                // time of the run.
                if (!db->insert(sale,
                                {members[m], stored(day.startOfDay()), QString::fromUtf16(b.kind),
                                 QString::fromUtf16(b.title), quantity, money(amount),
                                 i % 7 == 0 ? QStringLiteral("开发票") : QString()},
                                &saleId, err) ||
                    !count({members[m], QString::fromUtf16(b.kind), units[m % units.size()]}) ||
                    !StockLedger::ChangeStock(*db,
                                              {bookIds[bookIndex], -quantity,
                                               StockLedger::Kind::Sale, QStringLiteral("admin"),
                                               saleId, 0, 0, day.startOfDay()},
                                              &sold, err))
                    return false;
            }
            // Returning true lets the transaction commit; each false above rolls back all that was
            // written.
            return true;
        },
        &error);
    // No error is set when the database simply holds data already, so that case gets its own
    // message. A failed query also leaves empty false, which is why the error has to be tested as
    // well.
    if (!ok && !error.isError() && !empty) {
        say(QStringLiteral("数据库 %1 里已经有数据,不只是管理员:示例数据只加入 init 刚建立的数据库,"
                           "以免混进真实的书店数据。文件没有改动。")
                .arg(path));
        return 1;
    }
    if (!ok) {
        say(error.message);
        return 1;
    }
    say(QStringLiteral("已在 %1 中加入示例数据。").arg(path));
    return 0;
}

} // namespace

// Needs at least one positional word; the command line must have been checked for it before this
// call.
int demoCommand(const CommandLine &line)
{
    return demo(line.positional[0]);
}

} // namespace DbTool
