// 库存预警 on a shop with many sales: the list read again (刷新) until it is
// painted, against its record set opened alone and a raw loop over the bare
// engine reading the rows of the same query with the same values. Each
// category's reorder level is set so that about a tenth of the books are at
// or below it. Several runs of each, taking turns; min / median / max, and
// the ratios of the medians.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "LowStock.h"
#include "Schema.h"
#include "clsCurrentDb.h"
#include "frmLowStock.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTextStream>

#include <vector>

namespace {

// The generated shop of `sales` sales with reorder levels, made once.
QString levelsDatabase(qint64 sales, QTextStream &out)
{
    return Bench::DerivedDatabase(
        Bench::SalesDatabase(sales), QStringLiteral("lowstock-%1.mdb").arg(sales),
        QStringLiteral(
            "INSERT INTO tblKindReorder (书籍类别名称, 预警数量) SELECT DISTINCT 书籍类别, "
            "(SELECT 书籍数量 FROM tblBook ORDER BY 书籍数量 LIMIT 1 OFFSET (SELECT "
            "count(*) / 10 FROM tblBook)) FROM tblBook"),
        out);
}

} // namespace

int main(int argc, char **argv)
{
    Bench::OffscreenUnlessDisplay();
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);

    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {1000, 1000000});
    Bench::MdiWindow main(QSize(1280, 800));
    constexpr int Runs = 5;

    out << "frmLowStock (库存预警) on QPA platform " << QGuiApplication::platformName() << "; "
        << Runs << " runs of each, in turns; min / median / max.\n"
        << "Bar: the list read again until painted within 1.2 x the raw loop over the same "
           "query.\n\n";
    for (const qint64 sales : sizes) {
        const QString path = levelsDatabase(sales, out);
        const std::unique_ptr<clsCurrentDb> opened = Bench::OpenDatabase(path, out);
        if (!opened || !Bench::SignInAdministrator(*opened, out))
            return 1;
        clsCurrentDb &db = *opened;

        const QDate today = QDate::currentDate();
        const QString sql = LowStock::listQuery();
        const QVariantList params = LowStock::listParams(today);
        // The bare engine binds the times as the file keeps them.
        QVariantList stored;
        for (const QVariant &value : params)
            stored << value.toDateTime().toString(QLatin1StringView(Schema::DateTimeStorageFormat));
        Bench::RawLoop raw(path, sql, stored);

        auto *form = new frmLowStock(&db);
        QMdiSubWindow *window = main.area->addSubWindow(form);
        window->setAttribute(Qt::WA_DeleteOnClose);
        form->Form_Load();
        window->show();
        QApplication::processEvents();

        std::vector<double> rawTimes, aloneTimes, shownTimes;
        qint64 rawRows = 0;
        int rows = 0;
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            rawRows = raw.load();
            rawTimes.push_back(timer.nsecsElapsed() / 1e9);

            aloneTimes.push_back(Bench::BestRecordSetOpen(1, db, sql, &rows, params));

            timer.restart();
            form->Refresh();
            form->repaint();
            shownTimes.push_back(timer.nsecsElapsed() / 1e9);
        }
        const int listed = form->lvw()->model()->rowCount();
        window->close();
        QApplication::processEvents();

        const double rawMedian = Bench::Median(rawTimes);
        out << "sales " << sales << " (raw loop " << rawRows << " rows, record set " << rows
            << ", list " << listed << ")\n";
        out << "  plan: " << Bench::QueryPlan(*db.connection(), sql, params) << "\n";
        out << "  raw loop, the same query:    " << Bench::Spread(rawTimes) << "\n";
        out << "  record set open alone:       " << Bench::Spread(aloneTimes) << "   ("
            << Bench::Ratio(Bench::Median(aloneTimes), rawMedian) << " the raw loop)\n";
        out << "  库存预警 read, painted:      " << Bench::Spread(shownTimes) << "   ("
            << Bench::Ratio(Bench::Median(shownTimes), rawMedian) << " the raw loop)\n\n";
        out.flush();
    }
    return 0;
}
