// Opening the category editor on a large category table: the record set alone,
// the form loaded into its child window, and the form until it is painted.

#include "BenchSupport.h"
#include "RecordSet.h"
#include "clsCurrentDb.h"
#include "frmBookKind.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTextStream>

namespace {

QString categoriesDatabase(qint64 categories)
{
    return Bench::GeneratedDatabase(QStringLiteral("categories-%1").arg(categories),
                                    {QStringLiteral("--sales"), QStringLiteral("0"),
                                     QStringLiteral("--books"), QStringLiteral("1"),
                                     QStringLiteral("--members"), QStringLiteral("1"),
                                     QStringLiteral("--categories"), QString::number(categories)});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::SilentDesktop desktop;
    QTextStream out(stdout);

    const QList<qint64> sizes = Bench::Sizes(app.arguments(), {100000});

    QMainWindow main;
    auto *area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1024, 700);
    main.show();

    out << "Opening frmBookKind (select ID,书籍类别名称 from tblBookKind Order by ID) on "
           "QPA platform "
        << QGuiApplication::platformName() << "; best of 5 runs each.\n\n";
    for (const qint64 categories : sizes) {
        const QString path = categoriesDatabase(categories);
        if (path.isEmpty()) {
            out << "cannot generate " << categories << " categories\n";
            return 1;
        }
        clsCurrentDb db(path);
        if (!db.isOpen()) {
            out << db.lastError().message << "\n";
            return 1;
        }

        int count = 0;
        const double recordSet = Bench::BestOf(5, [&] {
            std::unique_ptr<RecordSet> rs = db.OpenRecordset(
                QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
            count = rs ? rs->recordCount() : -1;
        });

        auto openForm = [&](bool paint) {
            return Bench::BestOf(5, [&] {
                QMdiSubWindow *window = RecordEditorForm::openIn(area, new frmBookKind(&db));
                if (!window) {
                    count = -1;
                    return;
                }
                if (paint) {
                    QApplication::processEvents();
                    window->grab();
                }
                count = static_cast<frmBookKind *>(window->widget())->Dg()->model()->rowCount();
                delete window;
            });
        };
        const double loaded = openForm(false);
        const double painted = openForm(true);

        out << "categories " << categories << " (grid rows " << count << ")\n";
        out << "  record set open:                   " << QString::number(recordSet, 'f', 3)
            << " s\n";
        out << "  form loaded into its child window: " << QString::number(loaded, 'f', 3)
            << " s   (x" << QString::number(loaded / recordSet, 'f', 2) << " the record set)\n";
        out << "  form loaded and first painted:     " << QString::number(painted, 'f', 3)
            << " s   (x" << QString::number(painted / recordSet, 'f', 2) << ")\n\n";
        out.flush();
    }
    return 0;
}
