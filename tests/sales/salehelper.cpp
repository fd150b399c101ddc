// Another copy of the program selling from the same file, for the sale
// concurrency tests.
//
//   salehelper PATH race BOOK   says "ready", waits for a line, sells one copy of
//                               BOOK, then says "recorded", "refused" or "failed"
//   salehelper PATH loop SEED   sells one to three copies of a random book, again
//                               and again, until it is killed; says "selling" first
//   salehelper PATH return-race SALE
//                               says "ready", waits for a line, returns one copy
//                               of sale line SALE, then says as race does
//   salehelper PATH return-loop SEED LINES
//                               returns one or two copies of a random one of the
//                               sale lines 1 to LINES, or sells one to three
//                               copies, again and again until it is killed; says
//                               "returning" first
//   salehelper PATH count-loop SEED
//                               starts a stock-taking, counts the three books
//                               at random figures, sometimes sells one copy,
//                               applies the count (or drops it when it cannot
//                               be applied), again and again until it is
//                               killed; says "counting" first
//   salehelper PATH basket-race BOOK
//                               says "ready", waits for a line, sells a basket of
//                               one 水浒传 and two copies of BOOK, then says as
//                               race does
//   salehelper PATH basket-loop SEED
//                               sells baskets of one to four lines of one to three
//                               copies of a random book, paid in cash, again and
//                               again, until it is killed; says "selling" first

#include "SaleCommit.h"
#include "SaleReturn.h"
#include "StockCount.h"
#include "clsCurrentDb.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

SaleEntry sale(const QString &book, int quantity)
{
    SaleEntry e;
    e.member = QStringLiteral("张三");
    e.category = QStringLiteral("小说");
    e.book = book;
    e.quantity = quantity;
    e.date = QDate(2024, 5, 6);
    e.user = QStringLiteral("helper");
    return e;
}

ReturnEntry giveBack(qint64 saleId, int quantity)
{
    ReturnEntry e;
    e.saleId = saleId;
    e.quantity = quantity;
    e.reason = QStringLiteral("顾客退书");
    e.user = QStringLiteral("helper");
    return e;
}

BasketEntry basket(const QList<std::pair<QString, int>> &lines)
{
    BasketEntry e;
    e.member = QStringLiteral("张三");
    for (const auto &[book, quantity] : lines)
        e.lines.append({QStringLiteral("小说"), book, quantity, QString(), std::nullopt});
    e.payment = {QStringLiteral("现金"), Currency::fromInteger(100000)};
    e.date = QDate(2024, 5, 6);
    e.user = QStringLiteral("helper");
    return e;
}

void say(const char *text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    clsCurrentDb db(args[1]);
    if (!db.isOpen()) {
        std::printf("%s\n", db.lastError().message.toUtf8().constData());
        return 1;
    }
    if (args[2] == u"race" || args[2] == u"return-race" || args[2] == u"basket-race") {
        say("ready");
        std::string line;
        std::getline(std::cin, line);
        // Recorded, refused, or the reason it failed.
        int status = 0;
        QString message;
        if (args[2] == u"basket-race") {
            const BasketOutcome out =
                CommitBasket(db, basket({{QStringLiteral("水浒传"), 1}, {args[3], 2}}));
            status = out.status == BasketOutcome::Recorded  ? 0
                     : out.status == BasketOutcome::Refused ? 1
                                                            : 2;
            message = out.message;
        } else if (args[2] == u"race") {
            const SaleOutcome out = CommitSale(db, sale(args[3], 1));
            status = out.status == SaleOutcome::Recorded  ? 0
                     : out.status == SaleOutcome::Refused ? 1
                                                          : 2;
            message = out.message;
        } else {
            const ReturnOutcome out = CommitReturn(db, giveBack(args[3].toLongLong(), 1));
            status = out.status == ReturnOutcome::Recorded  ? 0
                     : out.status == ReturnOutcome::Refused ? 1
                                                            : 2;
            message = out.message;
        }
        if (status < 2)
            say(status == 0 ? "recorded" : "refused");
        else
            std::printf("failed %s\n", message.toUtf8().constData());
        return 0;
    }
    if (args[2] == u"return-loop" && args.size() > 4) {
        QRandomGenerator random(args[3].toUInt());
        const int lines = args[4].toInt();
        const QStringList books{QStringLiteral("红楼梦"), QStringLiteral("水浒传"),
                                QStringLiteral("西游记")};
        say("returning");
        for (;;) {
            if (random.bounded(4) == 0)
                CommitSale(db,
                           sale(books[random.bounded(int(books.size()))], random.bounded(1, 4)));
            else
                CommitReturn(db, giveBack(random.bounded(1, lines + 1), random.bounded(1, 3)));
        }
    }
    if (args[2] == u"basket-loop") {
        QRandomGenerator random(args[3].toUInt());
        const QStringList books{QStringLiteral("红楼梦"), QStringLiteral("水浒传"),
                                QStringLiteral("西游记")};
        say("selling");
        for (;;) {
            QList<std::pair<QString, int>> lines;
            for (int n = random.bounded(1, 5); n > 0; --n)
                lines.append({books[random.bounded(int(books.size()))], random.bounded(1, 4)});
            CommitBasket(db, basket(lines));
        }
    }
    if (args[2] == u"count-loop") {
        QRandomGenerator random(args[3].toUInt());
        const QStringList books{QStringLiteral("红楼梦"), QStringLiteral("水浒传"),
                                QStringLiteral("西游记")};
        DbConnection &connection = *db.connection();
        const QString user = QStringLiteral("helper");
        say("counting");
        for (;;) {
            StockCount::Count count;
            DbError error;
            StockCount::current(connection, &count, &error);
            if (!count.id)
                StockCount::start(connection, user, &count, &error);
            for (qint64 book = 1; book <= 3; ++book)
                StockCount::record(connection, count.id, book, random.bounded(0, 40), false, user,
                                   nullptr, &error);
            if (random.bounded(2))
                CommitSale(db, sale(books[random.bounded(int(books.size()))], 1));
            if (!StockCount::apply(connection, count.id, user, nullptr, &error))
                StockCount::drop(connection, count.id, user, &error);
        }
    }
    if (args[2] == u"loop") {
        QRandomGenerator random(args[3].toUInt());
        const QStringList books{QStringLiteral("红楼梦"), QStringLiteral("水浒传"),
                                QStringLiteral("西游记")};
        say("selling");
        for (;;) {
            const QString book = books[random.bounded(int(books.size()))];
            CommitSale(db, sale(book, random.bounded(1, 4)));
        }
    }
    return 2;
}
