// The look-up of a row by its name (FindByName) on 1 000 000 books and 100 000
// members: a hit and a miss of a name the file's own comparison decides
// alone, against the same query run bare, as the sale commit ran it before;
// and the second look-up under the fold that a miss of a name with a letter
// outside A-Z costs, found and not found, by category and title (the sale),
// by title alone (stock-taking: the whole table) and by member name.
//
// A tenth of the titles are written in full-width capitals (ＢＯＯＫ123450),
// so that the fold has many titles of the typed one's length to compare.

#include "BenchSupport.h"
#include "DbConnection.h"
#include "NameFold.h"
#include "ReadRow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

struct Case
{
    QString label;
    int repeats;                     // look-ups per timed run
    std::function<bool(bool)> found; // one look-up (by name, or bare); whether a row was found
    bool expected;
    bool bare; // also timed as the query run bare
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const qint64 books = 1000000;
    const qint64 members = 100000;
    const QString generated = Bench::GeneratedDatabase(
        QStringLiteral("names-books-%1-members-%2").arg(books).arg(members),
        {QStringLiteral("--sales"), QStringLiteral("1000"), QStringLiteral("--books"),
         QString::number(books), QStringLiteral("--members"), QString::number(members)});
    if (generated.isEmpty()) {
        out << "the benchmark database cannot be made\n";
        return 1;
    }
    const QString path = Bench::DerivedDatabase(
        generated, QStringLiteral("names-folded.mdb"),
        QStringLiteral("UPDATE tblBook SET 书籍名称 = CASE ID % 10 WHEN 0 THEN 'ＢＯＯＫ' || ID "
                       "ELSE 'Book' || ID END WHERE ID % 10 IN (0, 5)"),
        out);
    const std::shared_ptr<DbConnection> db = Bench::Open(path, out);
    if (!db)
        return 1;
    DbError error;
    if (!db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级, 会员单位) SELECT "
                                 "'Élan会员', '等级1', '单位1' WHERE NOT EXISTS (SELECT 1 FROM "
                                 "tblMember WHERE 会员名称 = 'Élan会员')"),
                  {}, &error)) {
        out << error.message << "\n";
        return 1;
    }
    QVariantList row;
    bool there = false;
    // The categories of the books looked up: one with a full-width title,
    // one with a title in A-Z, one with a title in Chinese.
    const qint64 folded = 123450;
    QStringList categories;
    for (const qint64 id : {folded, folded + 5, folded + 1}) {
        if (!ReadRow(*db, QStringLiteral("SELECT 书籍类别 FROM tblBook WHERE ID = ?"), {id}, &row,
                     &there, &error) ||
            !there) {
            out << "no book " << id << ": " << error.message << "\n";
            return 1;
        }
        categories << row[0].toString();
    }
    const QString category = categories[0];

    const QString bookSelect =
        QStringLiteral("SELECT ID, 书籍单价, 书籍数量, 书籍类别, 书籍名称 FROM tblBook");
    const QString memberSelect =
        QStringLiteral("SELECT 会员等级, 会员单位, 会员名称 FROM tblMember");
    const QString first = QStringLiteral(" ORDER BY ID LIMIT 1");
    const auto book = [&](const QString &kind, const QString &title) {
        return [&, kind, title](bool bare) {
            bool found = false;
            const bool ok =
                bare ? ReadRow(*db,
                               bookSelect + QStringLiteral(" WHERE 书籍类别 = ? AND 书籍名称 = ?") +
                                   first,
                               {kind, title}, &row, &found, &error)
                     : ReadRowByName(*db, bookSelect,
                                     {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")},
                                     {kind, title}, first, &row, &found, &error);
            return ok && found;
        };
    };
    const auto title = [&](const QString &name) {
        return [&, name](bool bare) {
            bool found = false;
            const bool ok =
                bare ? ReadRow(*db, bookSelect + QStringLiteral(" WHERE 书籍名称 = ?") + first,
                               {name}, &row, &found, &error)
                     : ReadRowByName(*db, bookSelect, {QStringLiteral("书籍名称")}, {name}, first,
                                     &row, &found, &error);
            return ok && found;
        };
    };
    const auto member = [&](const QString &name) {
        return [&, name](bool bare) {
            bool found = false;
            const bool ok =
                bare ? ReadRow(*db, memberSelect + QStringLiteral(" WHERE 会员名称 = ?") + first,
                               {name}, &row, &found, &error)
                     : ReadRowByName(*db, memberSelect, {QStringLiteral("会员名称")}, {name}, first,
                                     &row, &found, &error);
            return ok && found;
        };
    };
    const std::vector<Case> cases{
        {QStringLiteral("book, hit (category and title as stored)"), 20000,
         book(categories[2], QStringLiteral("书名%1").arg(folded + 1)), true, true},
        {QStringLiteral("book, hit in another case of A-Z (BOOK… for Book…)"), 20000,
         book(categories[1], QStringLiteral("BOOK%1").arg(folded + 5)), true, true},
        {QStringLiteral("book, miss without a letter outside A-Z"), 20000,
         book(category, QStringLiteral("Book999")), false, true},
        {QStringLiteral("member, hit"), 20000, member(QStringLiteral("会员54321")), true, true},
        {QStringLiteral("member, miss without a letter outside A-Z"), 20000,
         member(QStringLiteral("会员x")), false, true},
        {QStringLiteral("book, folded hit (ｂｏｏｋ… in its category)"), 20,
         book(category, QStringLiteral("ｂｏｏｋ%1").arg(folded)), true, false},
        {QStringLiteral("book, folded miss (in that category)"), 20,
         book(category, QStringLiteral("ｂｏｏｋ000000")), false, false},
        {QStringLiteral("book, folded miss (category and title folded)"), 5,
         book(QString(category).replace(QStringLiteral("类别"), QStringLiteral("ｘ")),
              QStringLiteral("ｂｏｏｋ000000")),
         false, false},
        {QStringLiteral("title alone, folded hit (whole table)"), 5,
         title(QStringLiteral("ｂｏｏｋ%1").arg(folded)), true, false},
        {QStringLiteral("title alone, folded miss (whole table)"), 5,
         title(QStringLiteral("ｂｏｏｋ000000")), false, false},
        {QStringLiteral("member, folded hit (élan会员)"), 50, member(QStringLiteral("élan会员")),
         true, false},
        {QStringLiteral("member, folded miss"), 50, member(QStringLiteral("élan没有")), false,
         false},
    };

    const int runs = 7;
    out << "Look-up of a row by name on " << books << " books and " << members << " members; "
        << runs << " runs of each, taking turns; time per look-up, min / "
        << "median / max.\n";
    for (const Case &c : cases) {
        std::vector<double> mine, bare;
        for (int run = 0; run < runs; ++run) {
            for (const bool asBare : {false, true}) {
                if (asBare && !c.bare)
                    continue;
                QElapsedTimer clock;
                clock.start();
                for (int i = 0; i < c.repeats; ++i) {
                    if (c.found(asBare) != c.expected) {
                        out << c.label << ": wrong result " << error.message << "\n";
                        return 1;
                    }
                }
                (asBare ? bare : mine).push_back(double(clock.nsecsElapsed()) / 1e6 / c.repeats);
            }
        }
        out << "  " << c.label << "\n    by name: " << Bench::Spread(mine, QStringLiteral("ms"));
        if (c.bare)
            out << "\n    bare query as before: " << Bench::Spread(bare, QStringLiteral("ms"))
                << "  ratio of medians " << Bench::Ratio(Bench::Median(mine), Bench::Median(bare));
        out << "\n";
    }

    // What the test of the length spares: the second look-up of a title alone,
    // not found, with and without it.
    const QString folding = FoldCase(QStringLiteral("ｂｏｏｋ000000"));
    std::vector<double> withLength, without;
    for (int run = 0; run < runs; ++run) {
        for (const bool length : {true, false}) {
            QElapsedTimer clock;
            clock.start();
            const bool ok =
                length
                    ? ReadRow(*db,
                              QStringLiteral("SELECT count(*) FROM tblBook WHERE length(书籍名称) "
                                             "= ? AND %1(书籍名称) = ?")
                                  .arg(QLatin1StringView(FoldFunction)),
                              {qint64(folding.size()), folding}, &row, &there, &error)
                    : ReadRow(*db,
                              QStringLiteral("SELECT count(*) FROM tblBook WHERE %1(书籍名称) = ?")
                                  .arg(QLatin1StringView(FoldFunction)),
                              {folding}, &row, &there, &error);
            if (!ok) {
                out << error.message << "\n";
                return 1;
            }
            (length ? withLength : without).push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    out << "  the whole table under the fold, with the test of the length first: "
        << Bench::Spread(withLength, QStringLiteral("ms")) << "\n"
        << "                                             and without it: "
        << Bench::Spread(without, QStringLiteral("ms")) << "  ratio of medians "
        << Bench::Ratio(Bench::Median(without), Bench::Median(withLength)) << "\n";
    return 0;
}
