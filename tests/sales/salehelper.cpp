// Another copy of the program selling from the same file, for the sale
// concurrency tests.
//
//   salehelper PATH race BOOK   says "ready", waits for a line, sells one copy of
//                               BOOK, then says "recorded", "refused" or "failed"
//   salehelper PATH loop SEED   sells one to three copies of a random book, again
//                               and again, until it is killed; says "selling" first

#include "SaleCommit.h"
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
    if (args[2] == u"race") {
        say("ready");
        std::string line;
        std::getline(std::cin, line);
        const SaleOutcome out = CommitSale(db, sale(args[3], 1));
        switch (out.status) {
        case SaleOutcome::Recorded:
            say("recorded");
            break;
        case SaleOutcome::Refused:
            say("refused");
            break;
        default:
            std::printf("failed %s\n", out.message.toUtf8().constData());
            break;
        }
        return 0;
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
