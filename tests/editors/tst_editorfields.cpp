#include "EditorHost.h"
#include "frmBook.h"
#include "frmBookKind.h"
#include "frmMember.h"
#include "frmMemberNote.h"
#include "frmStep.h"
#include "frmUnit.h"
#include "usrCombo.h"

#include <QPlainTextEdit>
#include <QTableView>

// What every editor does with its boxes: Tab follows them in the order they
// stand, number boxes take only what a number can hold, and after a save the
// focus is on the grid.
class tst_EditorFields : public EditorTestCase
{
    Q_OBJECT

private slots:
    void tabFollowsTheBoxes_data();
    void tabFollowsTheBoxes();
    void numberBoxesRefuseWhatNoNumberHolds_data();
    void numberBoxesRefuseWhatNoNumberHolds();
    void saveLeavesTheFocusOnTheGrid();
    void columnsFitRowsAddedMeanwhile();
    void moneyShowsTwoDecimals();
    void namesTypedInAnotherCaseAreSavedAsStored_data();
    void namesTypedInAnotherCaseAreSavedAsStored();

private:
    RecordEditorForm *open(const QString &editor);
};

namespace {

// The control the person is in: a box, or the combo a box belongs to.
QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<usrCombo *>(w))
            return w->objectName();
    }
    return focus ? focus->objectName() : QStringLiteral("<none>");
}

} // namespace

RecordEditorForm *tst_EditorFields::open(const QString &editor)
{
    setChildWindowArea(m_host->area);
    if (editor == u"frmBookKind")
        return m_host->open(new frmBookKind);
    if (editor == u"frmBook")
        return m_host->open(new frmBook);
    if (editor == u"frmStep")
        return m_host->open(new frmStep);
    if (editor == u"frmUnit")
        return m_host->open(new frmUnit);
    if (editor == u"frmMember")
        return m_host->open(new frmMember);
    return m_host->open(new frmMemberNote);
}

void tst_EditorFields::tabFollowsTheBoxes_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("chain"); // from the first box, one Tab each

    QTest::newRow("书籍类别") << "frmBookKind"
                              << QStringList{"txtFields(1)", "txtReorderLevel", "Dg"};
    // From the category to the title, not to 新增 beside the combo.
    QTest::newRow("书籍入库") << "frmBook" << QStringList{"usrBookKind",
                                                          "txtFields(3)",
                                                          "txtFields(4)",
                                                          "txtFields(5)",
                                                          "txtIsbn",
                                                          "txtFields(1)",
                                                          "txtReorderLevel",
                                                          "Command1",
                                                          "cmdInStoreCode",
                                                          "cmdLabels",
                                                          "Dg"};
    QTest::newRow("会员等级") << "frmStep"
                              << QStringList{"txtFields(3)", "txtFields(2)", "txtFields(1)", "Dg"};
    QTest::newRow("团体") << "frmUnit"
                          << QStringList{"txtFields(2)", "txtFields(1)", "txtFields(4)",
                                         "txtFields(5)", "txtFields(3)", "Dg"};
    // The left column, the right one, the two wide boxes, then the buttons.
    QTest::newRow("会员") << "frmMember"
                          << QStringList{"txtFields(4)", "usrStep",      "usrUnit",
                                         "txtFields(5)", "txtFields(9)", "txtFields(6)",
                                         "txtFields(7)", "txtFields(8)", "txtFields(10)",
                                         "txtFields(1)", "Command2",     "Command1",
                                         "Command3",     "cmdCard",      "Dg"};
    QTest::newRow("会员提醒") << "frmMemberNote"
                              << QStringList{"usrMember", "DTPicker1", "chkFields(2)",
                                             "txtFields(3)", "Dg"};
}

void tst_EditorFields::tabFollowsTheBoxes()
{
    QFETCH(QString, editor);
    QFETCH(QStringList, chain);
    RecordEditorForm *form = open(editor);
    QVERIFY(form);
    QTRY_COMPARE(focusName(), chain.first());
    QStringList visited = {focusName()};
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, chain);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

void tst_EditorFields::numberBoxesRefuseWhatNoNumberHolds_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("box"); // the index of txtFields
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("quantity_letters") << "frmBook" << 4 << "1a2b"
                                      << "12";
    QTest::newRow("quantity_no_point") << "frmBook" << 4 << "3.5"
                                       << "35";
    QTest::newRow("quantity_full_width") << "frmBook" << 4 << "１２"
                                         << "１２";
    QTest::newRow("quantity_eleven_digits") << "frmBook" << 4 << "12345678901"
                                            << "1234567890";
    QTest::newRow("price_letters") << "frmBook" << 5 << "abc"
                                   << "";
    QTest::newRow("price_four_decimals") << "frmBook" << 5 << "12.34567"
                                         << "12.3456";
    QTest::newRow("price_one_point") << "frmBook" << 5 << "1.2.3"
                                     << "1.23";
    QTest::newRow("rate_letters") << "frmStep" << 2 << "0.9x5"
                                  << "0.95";
}

void tst_EditorFields::numberBoxesRefuseWhatNoNumberHolds()
{
    QFETCH(QString, editor);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    RecordEditorForm *form = open(editor);
    QVERIFY(form);
    click(form->cmdAdd());
    auto *field = qobject_cast<QLineEdit *>(form->txtFields(box));
    QVERIFY(field);
    typeInto(field, typed);
    QCOMPARE(field->text(), shown);
}

void tst_EditorFields::saveLeavesTheFocusOnTheGrid()
{
    // After 更新 the focus is on the grid, whose current row is the saved one:
    // not on 删除, where Space would ask to delete it.
    RecordEditorForm *form = open(QStringLiteral("frmUnit"));
    QVERIFY(form);
    QTest::keyClick(form->txtFields(2), Qt::Key_A, Qt::AltModifier);
    QVERIFY(form->IsAdding());
    typeText(form->txtFields(2), QStringLiteral("一中"));
    QTest::keyClick(form->txtFields(2), Qt::Key_U, Qt::AltModifier);
    QVERIFY(!form->IsAdding());
    QCOMPARE(QApplication::focusWidget(), form->Dg());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 单位名称 FROM tblUnit")), QStringList{"一中"});
}

void tst_EditorFields::columnsFitRowsAddedMeanwhile()
{
    // A row added while the editor is open widens the columns to what it
    // holds, as opening the editor on it would: no "东城区少年宫…".
    m_db->exec(QStringLiteral("INSERT INTO tblUnit (单位名称, 电话) VALUES ('一中', '123')"));
    RecordEditorForm *form = open(QStringLiteral("frmUnit"));
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(qobject_cast<QLineEdit *>(form->txtFields(2)),
             QStringLiteral("东城区少年宫青少年活动中心"));
    typeInto(qobject_cast<QLineEdit *>(form->txtFields(4)), QStringLiteral("0571-88001234-5678"));
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // The grid's own measure of what a column's content needs.
    QAbstractItemView *grid = form->Dg();
    for (const int column : {2, 4}) {
        QVERIFY2(form->Dg()->columnWidth(column) >= grid->sizeHintForColumn(column),
                 qPrintable(QStringLiteral("column %1: %2 px, its text needs %3")
                                .arg(column)
                                .arg(form->Dg()->columnWidth(column))
                                .arg(grid->sizeHintForColumn(column))));
    }
}

void tst_EditorFields::moneyShowsTwoDecimals()
{
    // Money with its two decimals in the grid and in the box (12.50, 3.00);
    // four when it has them; a rate as it is (0.95).
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('小说', '红楼梦', 5, 125000), ('小说', '三体', 1, 30000), "
                              "('小说', '诗经', 1, 318750)"));
    auto *book = static_cast<frmBook *>(open(QStringLiteral("frmBook")));
    QVERIFY(book);
    const QAbstractItemModel *model = book->Dg()->model();
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("12.50"));
    QCOMPARE(model->index(1, 5).data().toString(), QStringLiteral("3.00"));
    QCOMPARE(model->index(2, 5).data().toString(), QStringLiteral("31.875"));
    QCOMPARE(book->priceBox()->text(), QStringLiteral("12.50"));
    // Saved again unchanged, the price stays what it was.
    click(book->cmdEdit());
    click(book->cmdUpdate());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍单价 FROM tblBook WHERE ID = 1")),
             QVariant(qint64(125000)));

    m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('金卡', 9500)"));
    auto *step = static_cast<frmStep *>(open(QStringLiteral("frmStep")));
    QVERIFY(step);
    QCOMPARE(step->rateBox()->text(), QStringLiteral("0.95"));
}

void tst_EditorFields::namesTypedInAnotherCaseAreSavedAsStored_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved"); // the new row's value, as its query reads it
    QTest::addColumn<QString>("query");

    const QString book = QStringLiteral("SELECT 书籍类别 FROM tblBook");
    const QString level = QStringLiteral("SELECT 会员等级 FROM tblMember WHERE 会员名称 = '李四'");
    const QString group = QStringLiteral("SELECT 会员单位 FROM tblMember WHERE 会员名称 = '李四'");
    const QString note = QStringLiteral("SELECT 会员名 FROM tblMemberNote");
    // Every field that names a row of another table. A name that differs
    // from the stored one beyond A-Z is saved as stored, so that a file finds
    // the row again by it; one that differs in A-Z only is kept as typed.
    // clang-format off
    QTest::newRow("category_full_width") << "frmBook" << "usrBookKind" << "ｊａｖａ" << "ＪＡＶＡ" << book;
    QTest::newRow("category_a_to_z") << "frmBook" << "usrBookKind" << "jAVA" << "jAVA" << book;
    QTest::newRow("level_accent") << "frmMember" << "usrStep" << "élan" << "Élan" << level;
    QTest::newRow("group_greek") << "frmMember" << "usrUnit" << "αβγ" << "ΑΒΓ" << group;
    QTest::newRow("member_full_width") << "frmMemberNote" << "usrMember" << "ｍａｒｙ" << "ＭＡＲＹ" << note;
    // clang-format on
}

void tst_EditorFields::namesTypedInAnotherCaseAreSavedAsStored()
{
    QFETCH(QString, editor);
    QFETCH(QString, combo);
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, query);
    seedCategories(*m_db, {QStringLiteral("ＪＡＶＡ"), QStringLiteral("Java")});
    m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('Élan', 9000), "
                              "('金卡', 8500)"));
    m_db->exec(QStringLiteral("INSERT INTO tblUnit (单位名称) VALUES ('ΑΒΓ'), ('一中')"));
    m_db->exec(QStringLiteral("INSERT INTO tblMember (会员名称, 会员单位, 会员等级) VALUES "
                              "('ＭＡＲＹ', '一中', '金卡')"));
    RecordEditorForm *form = open(editor);
    QVERIFY(form);
    click(form->cmdAdd());
    // The other required fields, as stored.
    if (auto *book = qobject_cast<frmBook *>(form)) {
        typeInto(book->titleBox(), QStringLiteral("编程"));
        typeInto(book->quantityBox(), QStringLiteral("3"));
        typeInto(book->priceBox(), QStringLiteral("10"));
    } else if (auto *member = qobject_cast<frmMember *>(form)) {
        typeInto(member->nameBox(), QStringLiteral("李四"));
        member->usrStep()->setText(QStringLiteral("金卡"));
        member->usrUnit()->setText(QStringLiteral("一中"));
    } else {
        focusOn(form->txtFields(3));
        typeText(form->txtFields(3), QStringLiteral("生日"));
    }
    auto *field = form->findChild<usrCombo *>(combo);
    QVERIFY(field);
    // Not an entry letter for letter: leaving the combo asks whether to add
    // the name, and the clerk declines.
    m_desktop->answers << Desktop::No;
    focusOn(field);
    field->Combo1()->lineEdit()->selectAll();
    typeText(field->Combo1(), typed);
    pressKey(Qt::Key_Tab);
    QApplication::processEvents();
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?")});
    QVERIFY(!form->IsAdding());
    QCOMPARE(m_db->dump(query), QStringList{saved});
    QCOMPARE(field->text(), saved);
}

QTEST_MAIN(tst_EditorFields)
#include "tst_editorfields.moc"
