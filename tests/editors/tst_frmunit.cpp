/*
 * Checks the group editor from its buttons to the rows of tblUnit, and the width of its grid
 * columns. Each test opens a new frmUnit through m_host, presses Add, Edit, Update or Cancel, and
 * compares the boxes with a dump of the table. Rows and Session().PendingUnitName are set before
 * the form opens, as the first checks already rely on them. m_desktop records the messages, so an
 * empty prompts list means that a save went through silently.
 */
#include "EditorHost.h"
#include "Session.h"
#include "frmUnit.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

// The group editor: its controls, Cancel at 1200, the name handed over by
// the member form, and an edit written at Update.
class tst_frmUnit : public EditorTestCase
{
    Q_OBJECT

private slots:
    void controlsAndCancelAt1200();
    void prefillAtOpenAndEveryAdd();
    void editIsStoredAtUpdate();
    void savedTextWidensItsColumn();
};

void tst_frmUnit::controlsAndCancelAt1200()
{
    frmUnit *form = m_host->open(new frmUnit);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("团体基本信息录入-2007 "));
    const QStringList labels = {QStringLiteral("单位法人:"), QStringLiteral("*单位名称:"),
                                QStringLiteral("地址:"), QStringLiteral("电话:"),
                                QStringLiteral("法人电话:")};
    // Labels count from 1 and the list from 0: lblLabels(1) goes with labels[0].
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(form->lblLabels(i)->text(), labels[i - 1]);
    QVERIFY(qobject_cast<QPlainTextEdit *>(form->txtFields(3)));
    QCOMPARE(form->Dg()->y(), Pixels(2280));
    // 1200 twips are 80 pixels, 13 twips left of Edit, so Cancel does not share Edit's exact
    // place.
    QCOMPARE(form->cmdCancel()->x(), Pixels(1200));
    QCOMPARE(form->cmdEdit()->x(), Pixels(1213));

    // The "*" is not enforced; Cancel keeps its place in use.
    click(form->cmdAdd());
    QVERIFY(form->cmdCancel()->isVisible());
    QCOMPARE(form->cmdCancel()->x(), Pixels(1200));
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    // The row counts although its boxes were left empty.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM tblUnit")).toInt(), 1);
}

void tst_frmUnit::prefillAtOpenAndEveryAdd()
{
    Session().PendingUnitName = QStringLiteral("新华书店");
    frmUnit *form = m_host->open(new frmUnit);
    QVERIFY(form);
    QCOMPARE(form->nameBox()->text(), QStringLiteral("新华书店")); // empty table
    // Two rounds show that the first Update does not use the pending name up.
    for (int i = 0; i < 2; ++i) {
        click(form->cmdAdd());
        QCOMPARE(form->nameBox()->text(), QStringLiteral("新华书店"));
        click(form->cmdUpdate());
    }
    // Two rows, not three: the name shown at opening on the empty table was only a proposal and
    // was not stored.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 单位名称 FROM tblUnit")),
             (QStringList{QStringLiteral("新华书店"), QStringLiteral("新华书店")}));
}

void tst_frmUnit::editIsStoredAtUpdate()
{
    m_db->exec(
        QStringLiteral("INSERT INTO tblUnit (单位名称, 电话) VALUES ('一中', '1'), ('二中', '2')"));
    frmUnit *form = m_host->open(new frmUnit);
    QVERIFY(form);
    click(form->cmdEdit());
    // Field 4 is a single-line box, while field 3 is a QPlainTextEdit, for which this cast would
    // give null.
    typeInto(qobject_cast<QLineEdit *>(form->txtFields(4)), QStringLiteral("88886666"));
    click(form->cmdUpdate());
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 单位名称, 电话 FROM tblUnit ORDER BY ID")),
             (QStringList{QStringLiteral("一中|88886666"), QStringLiteral("二中|2")}));
    // A later Cancel does not bring the old value back.
    click(form->cmdEdit());
    click(form->cmdCancel());
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields(4))->text(), QStringLiteral("88886666"));
}

void tst_frmUnit::savedTextWidensItsColumn()
{
    m_db->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('一中')"));
    frmUnit *form = m_host->open(new frmUnit);
    QVERIFY(form);
    QTableView *grid = form->Dg();
    const int nameColumn = 2; // ID, 单位法人, 单位名称, …
    // A cell counts as seen whole when its column is at least as wide as the view's own size hint
    // for it.
    const auto fits = [&](int row) {
        const QModelIndex cell = grid->model()->index(row, nameColumn);
        return grid->columnWidth(nameColumn) >= grid->sizeHintForIndex(cell).width();
    };
    QVERIFY(fits(0));
    // A longer name, edited and added, is seen whole once it is saved.
    click(form->cmdEdit());
    typeInto(form->nameBox(), QStringLiteral("北京市海淀区第一实验中学"));
    click(form->cmdUpdate());
    QVERIFY(fits(0));
    click(form->cmdAdd());
    // This name has 18 characters against the 12 of the edited one, so the width reached by the
    // edit cannot satisfy the check on the new row.
    typeInto(form->nameBox(), QStringLiteral("北京市海淀区第一实验中学图书馆阅览室"));
    click(form->cmdUpdate());
    // The row must exist before fits(1) is asked: an invalid index has a size hint of width -1,
    // which any column would satisfy.
    QCOMPARE(grid->model()->rowCount(), 2);
    QVERIFY(fits(1));
}

QTEST_MAIN(tst_frmUnit)
#include "tst_frmunit.moc"
