// 操作记录 on a large trail of changes: the form opened (its load lists every
// record, newest first) until it is painted, and 本月记录 clicked, against the
// record set of the same query opened alone and a raw loop over the bare
// engine reading the rows of the same query. Several runs of each, taking
// turns; min / median / max, and the ratios of the medians.

#include "BenchScreen.h"
#include "BenchSupport.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"
#include "frmAuditTrail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

// A shop of a thousand sales with `records` records of changes over the last
// two years, made once and kept beside the other benchmark databases.
QString trailDatabase(qint64 records, QTextStream &out)
{
    return Bench::DerivedDatabase(
        Bench::SalesDatabase(1000), QStringLiteral("trail-%1.mdb").arg(records),
        QStringLiteral(
            "INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名, 记录ID, 记录名称, "
            "修改前, "
            "修改后) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
            "i < "
            "%1) SELECT datetime('now', 'localtime', '-' || ((%1 - i) * 63072000 / %1) || "
            "' seconds'), '店员' || (i % 5), CASE i % 3 WHEN 0 THEN '新增' WHEN 1 THEN "
            "'修改' ELSE '删除' END, CASE i % 4 WHEN 0 THEN 'tblBook' WHEN 1 THEN "
            "'tblMember' WHEN 2 THEN 'tblStep' ELSE 'tblBookKind' END, i % 5000 + 1, '书' "
            "|| (i % 5000), '{\"书籍单价\":\"' || (i % 90 + 10) || '.5\",\"书籍数量\":' || "
            "(i % 40) || '}', '{\"书籍单价\":\"' || (i % 90 + 11) || '\",\"书籍数量\":' || "
            "(i % 40 + 1) || '}' FROM n")
            .arg(records),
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

    out << "frmAuditTrail (操作记录) on QPA platform " << QGuiApplication::platformName() << "; "
        << Runs << " runs of each, in turns; min / median / max.\n"
        << "Bar: the form opened until painted within 1.2 x the raw loop over the same query.\n\n";
    for (const qint64 records : sizes) {
        const QString path = trailDatabase(records, out);
        const std::unique_ptr<clsCurrentDb> opened = Bench::OpenDatabase(path, out);
        if (!opened || !Bench::SignInAdministrator(*opened, out))
            return 1;
        clsCurrentDb &db = *opened;

        // The query as the form runs it at load.
        QString loadQuery;
        {
            frmAuditTrail probe(&db);
            probe.Form_Load();
            loadQuery = probe.result() ? probe.result()->sql() : QString();
        }
        Bench::RawLoop raw(path, loadQuery);

        std::vector<double> rawTimes, aloneTimes, shownTimes, monthTimes;
        qint64 rawRows = 0;
        int rows = 0;
        int listed = 0;
        int monthRows = 0;
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            rawRows = raw.load();
            rawTimes.push_back(timer.nsecsElapsed() / 1e9);

            aloneTimes.push_back(Bench::BestRecordSetOpen(1, db, loadQuery, &rows));

            timer.restart();
            auto *form = new frmAuditTrail(&db);
            QMdiSubWindow *window = main.area->addSubWindow(form);
            window->setAttribute(Qt::WA_DeleteOnClose);
            form->Form_Load();
            window->show();
            QApplication::processEvents();
            form->repaint();
            shownTimes.push_back(timer.nsecsElapsed() / 1e9);
            listed = form->lvw()->model()->rowCount();

            timer.restart();
            form->chkDate(2)->click();
            form->repaint();
            monthTimes.push_back(timer.nsecsElapsed() / 1e9);
            monthRows = form->lvw()->model()->rowCount();
            window->close();
            QApplication::processEvents();
        }
        const double rawMedian = Bench::Median(rawTimes);
        out << "records " << records << " (raw loop " << rawRows << " rows, record set " << rows
            << ", list " << listed << ", 本月记录 " << monthRows << ")\n";
        out << "  raw loop, the same query:    " << Bench::Spread(rawTimes) << "\n";
        out << "  record set open alone:       " << Bench::Spread(aloneTimes) << "   ("
            << Bench::Ratio(Bench::Median(aloneTimes), rawMedian) << " the raw loop)\n";
        out << "  操作记录 opened, painted:    " << Bench::Spread(shownTimes) << "   ("
            << Bench::Ratio(Bench::Median(shownTimes), rawMedian) << " the raw loop)\n";
        out << "  本月记录 clicked, painted:   " << Bench::Spread(monthTimes) << "\n\n";
        out.flush();
    }
    return 0;
}
