/*
 * Opens the category editor on a seeded tblBookKind and checks its layout, which names it accepts
 * and when it proposes the pending name from the session. The tests seed the table and set the
 * pending name before creating the form, since opening it already loads the first row and may fill
 * the name box. After that they go through Add, Edit and Update, and compare the name box, the
 * prompts and the stored categories with the data row.
 */
#include "EditorHost.h"
#include "Session.h"
#include "frmBookKind.h"

#include <QLabel>
#include <QTableView>

// The category editor's own part: its controls, the required name and the
// name handed over by the stock-in form.
class tst_frmBookKind : public EditorTestCase
{
    Q_OBJECT

private slots:
    void controls();
    void requiredName_data();
    void requiredName();
    void prefill_data();
    void prefill();
};

void tst_frmBookKind::controls()
{
    seedCategories(*m_db, {QStringLiteral("小说"), QStringLiteral("诗歌")});
    frmBookKind *form = m_host->open(new frmBookKind);
    QVERIFY(form);

    QCOMPARE(form->windowTitle(), QStringLiteral("tblBookKind-2007 "));
    QCOMPARE(form->adoPrimaryRS()->sql(),
             QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"));
    QCOMPARE(form->lblLabels(0)->text(), QStringLiteral("标签前有*的项目为必添项"));
    QCOMPARE(form->lblLabels(1)->text(), QStringLiteral("*书籍类别名称:"));
    // nameBox() and txtFields(1) are the same widget, so a change made through one is seen through
    // the other.
    QCOMPARE(form->txtFields(1), form->nameBox());
    QCOMPARE(form->nameBox()->property("Tag").toString(), QStringLiteral("1"));
    QCOMPARE(form->nameBox()->text(), QStringLiteral("小说"));
    auto *id = qobject_cast<QLineEdit *>(form->txtFields(0));
    QVERIFY(id);
    QVERIFY(!id->isVisibleTo(form));
    // Rows are ordered by ID and the form opens on the first, so the hidden box must hold the
    // smallest ID.
    QCOMPARE(id->text(),
             m_db->scalar(QStringLiteral("SELECT MIN(ID) FROM tblBookKind")).toString());
    QVERIFY(id->property("Tag").toString().isEmpty());
    QCOMPARE(form->Dg()->y(), 56);
    QCOMPARE(form->Dg()->geometry().bottom() + 1, form->picButtons()->y());
    // The name column is as wide as its widest name, the header included.
    QVERIFY(form->Dg()->columnWidth(1) >=
            form->Dg()->fontMetrics().horizontalAdvance(QStringLiteral("书籍类别名称")));

    // Labels fit beside and above the name box, which is clear of the grid.
    const QRect name = form->nameBox()->geometry();
    // QRect's right() and bottom() are the last pixels inside, so a strict "less than" is enough
    // to rule out any overlap.
    QVERIFY(form->lblLabels(1)->geometry().right() < name.left());
    QVERIFY(form->lblLabels(0)->geometry().bottom() < name.top());
    QVERIFY(name.bottom() < form->Dg()->y());
}

void tst_frmBookKind::requiredName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("empty") << QString() << false;
    // Only a name without any character counts as missing. Three blanks pass the check and are
    // stored as they are.
    QTest::newRow("blanks") << QStringLiteral("   ") << true;
    // Category names need not be unique here: a second 小说 is saved without a prompt, unlike a
    // repeated title within one category in stock-in.
    QTest::newRow("same_as_another") << QStringLiteral("小说") << true;
}

void tst_frmBookKind::requiredName()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);

    seedCategories(*m_db, {QStringLiteral("小说")});
    frmBookKind *form = m_host->open(new frmBookKind);
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(form->nameBox(), name);
    click(form->cmdUpdate());

    if (saved) {
        QVERIFY(m_desktop->prompts.isEmpty());
        // The new name comes after the seeded one and is compared untrimmed.
        QCOMPARE(storedCategories(*m_db), (QStringList{QStringLiteral("小说"), name}));
        QVERIFY(!form->IsAdding());
        QCOMPARE(form->lblStatus()->text(), QStringLiteral("Record: 2"));
    } else {
        QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
        QCOMPARE(m_desktop->prompts[0].code, 64);
        // The focus has to return to the box that must be filled, with the new row still open.
        QCOMPARE(QApplication::focusWidget(), form->nameBox());
        QVERIFY(form->IsAdding());
        QCOMPARE(storedCategories(*m_db), QStringList{QStringLiteral("小说")});
    }
}

// The pending name is proposed on opening and on Edit only where the row's name is empty or all
// blanks, or where there is no row; on Add it is proposed whatever the other rows hold. A name
// already there wins: with 小说 in the row and 童书 pending, the box shows 小说.
void tst_frmBookKind::prefill_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("step"); // what runs after opening
    QTest::addColumn<QString>("shown");

    const QString pending = QStringLiteral("童书");
    const QString named = QStringLiteral("小说");
    const QString blanks = QStringLiteral("   ");
    QTest::newRow("open_first_row_named") << QStringList{named} << pending << "" << named;
    QTest::newRow("open_first_row_blanks") << QStringList{blanks} << pending << "" << pending;
    QTest::newRow("open_empty_table") << QStringList{} << pending << "" << pending;
    // With nothing pending, the blanks are left alone instead of being cleared.
    QTest::newRow("open_nothing_pending") << QStringList{blanks} << QString() << "" << blanks;
    // Blank means spaces only. A check that trimmed all white space would replace the tab with the
    // pending name and fail this row.
    QTest::newRow("open_tab_is_no_blank")
        << QStringList{QStringLiteral("\t")} << pending << "" << QStringLiteral("\t");
    QTest::newRow("add") << QStringList{named} << pending << "add" << pending;
    QTest::newRow("add_nothing_pending") << QStringList{named} << QString() << "add" << QString();
    QTest::newRow("add_on_empty_table") << QStringList{} << pending << "add" << pending;
    // The first row is named, so nothing is proposed on opening; the blank row is reached by Last
    // and gets the proposal with Edit.
    QTest::newRow("edit_blank_row") << QStringList{named, blanks} << pending << "edit" << pending;
    QTest::newRow("edit_named_row") << QStringList{named, QStringLiteral("诗歌")} << pending
                                    << "edit" << QStringLiteral("诗歌");
}

void tst_frmBookKind::prefill()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, pending);
    QFETCH(QString, step);
    QFETCH(QString, shown);

    seedCategories(*m_db, rows);
    // Must be set before the form is created, because the rows with an empty step expect the
    // proposal right after opening.
    Session().PendingBookKindName = pending;
    frmBookKind *form = m_host->open(new frmBookKind);
    QVERIFY(form);

    if (step == QLatin1String("add")) {
        click(form->cmdAdd());
    } else if (step == QLatin1String("edit")) {
        // The row to edit is the last one seeded, while the form opens on the first.
        click(form->cmdLast());
        click(form->cmdEdit());
    }
    QCOMPARE(form->nameBox()->text(), shown);
    if (step.isEmpty())
        return;

    // What the box shows is what Update saves.
    click(form->cmdUpdate());
    // An empty box may bring the message about a required field, so prompts are tolerated for
    // add_nothing_pending, and the table is not compared in that case.
    QVERIFY(m_desktop->prompts.isEmpty() || shown.isEmpty());
    if (!shown.isEmpty()) {
        // Add appends the shown name and Edit replaces the last row's: editing 小说 and a blank row
        // with 童书 pending gives 小说, 童书.
        QStringList expected = rows;
        if (step == QLatin1String("add"))
            expected << shown;
        else
            expected.last() = shown;
        QCOMPARE(storedCategories(*m_db), expected);
    }
    // The name stays pending for the program's life: every Add proposes it.
    QCOMPARE(Session().PendingBookKindName, pending);
}

QTEST_MAIN(tst_frmBookKind)
#include "tst_frmbookkind.moc"
