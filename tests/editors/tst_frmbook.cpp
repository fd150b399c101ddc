#include "ChildWindows.h"
#include "EditorHost.h"
#include "Session.h"
#include "frmBook.h"
#include "frmBookKind.h"
#include "usrCombo.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

// The stock-in editor: its required order, the category combo over the
// row's box, the hand-over to the category editor and the values a book's
// columns can store.
class tst_frmBook : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();
    void controls();
    void requiredOrder_data();
    void requiredOrder();
    void choosingACategoryWhileBrowsing();
    void newCategoryHandedToTheCategoryEditor_data();
    void newCategoryHandedToTheCategoryEditor();
    void storedValues_data();
    void storedValues();

private:
    frmBook *openForm();
    QStringList storedBooks();
};

void tst_frmBook::init()
{
    EditorTestCase::init();
    Session().CurrentUserName = QStringLiteral("admin");
    setChildWindowArea(m_host->area);
    seedCategories(*m_db, {QStringLiteral("小说"), QStringLiteral("O'Brien; 儿童读物与绘本")});
}

frmBook *tst_frmBook::openForm()
{
    return m_host->open(new frmBook);
}

QStringList tst_frmBook::storedBooks()
{
    return m_db->dump(
        QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍数量, 书籍单价 FROM tblBook ORDER BY ID"));
}

void tst_frmBook::controls()
{
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('O''Brien; 儿童读物与绘本', '三体', 3, 125000)"));
    frmBook *form = openForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("书籍入库-2007 "));
    QCOMPARE(form->lblLabels(0)->text(), QStringLiteral("标签前有*的项目为必添项"));
    const QStringList labels = {QStringLiteral("备注:"), QStringLiteral("*书籍类别:"),
                                QStringLiteral("*书籍名称:"), QStringLiteral("*书籍数量:"),
                                QStringLiteral("*售书单价:")};
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(form->lblLabels(i)->text(), labels[i - 1]);
    QVERIFY(qobject_cast<QPlainTextEdit *>(form->txtFields(1)));
    QCOMPARE(form->usrBookKind()->dataSource(),
             QStringLiteral("Select 书籍类别名称 from tblBookKind"));
    QCOMPARE(form->usrBookKind()->geometry(), form->txtFields(2)->geometry());
    QVERIFY(!form->txtFields(2)->isVisibleTo(form));
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("O'Brien; 儿童读物与绘本"));
    QCOMPARE(form->Command1()->text(), QStringLiteral("新增"));
    QCOMPARE(form->Dg()->y(), Pixels(2400));
    QCOMPARE(form->Dg()->geometry().bottom() + 1, form->picButtons()->y());
    // The category column shows the whole name.
    QTableView *grid = form->Dg();
    QVERIFY(grid->columnWidth(2) >
            grid->fontMetrics().horizontalAdvance(QStringLiteral("O'Brien; 儿童读物与绘本")));
}

void tst_frmBook::requiredOrder_data()
{
    QTest::addColumn<QStringList>("filled"); // price, quantity, title, category
    QTest::addColumn<QString>("focus");
    QTest::newRow("all_empty") << QStringList{"", "", "", ""} << "txtFields(5)";
    QTest::newRow("price") << QStringList{"9", "", "", ""} << "txtFields(4)";
    QTest::newRow("price_quantity") << QStringList{"9", "2", "", ""} << "txtFields(3)";
    QTest::newRow("only_category") << QStringList{"", "", "", "小说"} << "txtFields(5)";
    QTest::newRow("no_category") << QStringList{"9", "2", "书", ""} << "usrBookKind";
}

void tst_frmBook::requiredOrder()
{
    QFETCH(QStringList, filled);
    QFETCH(QString, focus);
    frmBook *form = openForm();
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(form->priceBox(), filled[0]);
    typeInto(form->quantityBox(), filled[1]);
    typeInto(form->titleBox(), filled[2]);
    form->usrBookKind()->setText(filled[3]);
    click(form->cmdUpdate());

    QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
    QCOMPARE(focusedControl(), focus);
    QVERIFY(form->IsAdding());
    QVERIFY(storedBooks().isEmpty());
}

void tst_frmBook::choosingACategoryWhileBrowsing()
{
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('小说', '甲', 1, 10000), ('小说', '乙', 2, 20000)"));
    frmBook *form = openForm();
    QVERIFY(form);
    chooseEntry(form->usrBookKind()->Combo1(), 1);
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields(2))->text(),
             QStringLiteral("O'Brien; 儿童读物与绘本"));
    QCOMPARE(storedBooks().first(), QStringLiteral("小说|甲|1|10000"));
    click(form->cmdNext());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedBooks(), (QStringList{QStringLiteral("O'Brien; 儿童读物与绘本|甲|1|10000"),
                                         QStringLiteral("小说|乙|2|20000")}));
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("小说"));

    // Editing only the title keeps the category the combo shows.
    click(form->cmdEdit());
    typeInto(form->titleBox(), QStringLiteral("丙"));
    click(form->cmdUpdate());
    QCOMPARE(storedBooks().last(), QStringLiteral("小说|丙|2|20000"));
}

void tst_frmBook::newCategoryHandedToTheCategoryEditor_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("button"); // 新增, or the answer Yes to the question
    QTest::newRow("button_empty_combo") << QString() << true;
    QTest::newRow("button_typed") << QStringLiteral("童书") << true;
    QTest::newRow("typed_and_yes") << QStringLiteral("童书") << false;
}

void tst_frmBook::newCategoryHandedToTheCategoryEditor()
{
    QFETCH(QString, typed);
    QFETCH(bool, button);
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBookKind")));
    frmBook *form = openForm();
    QVERIFY(form);
    Session().PendingBookKindName = QStringLiteral("以前的");
    click(form->cmdAdd());
    focusOn(form->usrBookKind());
    typeText(form->usrBookKind()->Combo1(), typed);
    if (button) {
        click(form->Command1());
        QCOMPARE(m_desktop->prompts.size(), typed.isEmpty() ? 0 : 1); // leaving the combo asks
    } else {
        m_desktop->answers << Desktop::Yes;
        QTest::keyClick(form->usrBookKind()->Combo1(), Qt::Key_Tab);
    }
    QCOMPARE(Session().PendingBookKindName, typed);

    // The category editor is in front, with the typed name in its box.
    auto *kinds = qobject_cast<frmBookKind *>(m_host->area->activeSubWindow()->widget());
    QVERIFY(kinds);
    QCOMPARE(kinds->nameBox()->text(), typed);
    if (typed.isEmpty())
        return;
    click(kinds->cmdAdd());
    QCOMPARE(kinds->nameBox()->text(), typed);
    click(kinds->cmdUpdate());
    QCOMPARE(storedCategories(*m_db), QStringList{typed});

    // Back in stock-in the new category can be chosen, and the book is saved.
    m_host->area->setActiveSubWindow(form->subWindow());
    QCOMPARE(form->usrBookKind()->Combo1()->count(), 1);
    chooseEntry(form->usrBookKind()->Combo1(), 0);
    typeInto(form->titleBox(), QStringLiteral("三体"));
    typeInto(form->quantityBox(), QStringLiteral("5"));
    typeInto(form->priceBox(), QStringLiteral("12.5"));
    m_desktop->clear();
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedBooks(), QStringList{typed + QStringLiteral("|三体|5|125000")});
}

void tst_frmBook::storedValues_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stored"); // empty: refused with a message naming the field
    QTest::addColumn<QString>("field");
    QTest::newRow("price_12.5") << "新书"
                                << "3"
                                << "12.5"
                                << "新书|3|125000"
                                << "";
    QTest::newRow("price_four_places") << "新书"
                                       << "3"
                                       << "0.0001"
                                       << "新书|3|1"
                                       << "";
    QTest::newRow("price_comma") << "新书"
                                 << "3"
                                 << "12,5"
                                 << ""
                                 << "书籍单价";
    QTest::newRow("quantity_past_integer_range") << "新书"
                                                 << "2147483648"
                                                 << "1"
                                                 << ""
                                                 << "书籍数量";
    QTest::newRow("quantity_below_zero") << "新书"
                                         << "-1"
                                         << "1"
                                         << ""
                                         << "书籍数量";
    QTest::newRow("title_turned_around") << QStringLiteral("abc\u202Egpj.exe") << "1"
                                         << "1"
                                         << ""
                                         << "U+202E(RLO)";
    QTest::newRow("same_category_and_title") << "旧书"
                                             << "1"
                                             << "1"
                                             << ""
                                             << "书籍名称";
    QTest::newRow("same_title_other_letter_case") << "OLD"
                                                  << "1"
                                                  << "1"
                                                  << ""
                                                  << "书籍名称";
    // As a server's index refuses it, though a file's tells the letters apart.
    QTest::newRow("same_title_other_letter_case_outside_a_z") << "éLAN"
                                                              << "1"
                                                              << "1"
                                                              << ""
                                                              << "书籍名称";
    QTest::newRow("full_width_letters_are_another_title") << "ＯＬＤ"
                                                          << "1"
                                                          << "1"
                                                          << "ＯＬＤ|1|10000"
                                                          << "";
}

void tst_frmBook::storedValues()
{
    QFETCH(QString, title);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, stored);
    QFETCH(QString, field);
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('小说', '旧书', 1, 10000), ('小说', 'old', 1, 10000), "
                              "('小说', 'Élan', 1, 10000)"));
    const QStringList before = storedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    click(form->cmdAdd());
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("小说")); // carried from the first row
    typeInto(form->titleBox(), title);
    typeInto(form->quantityBox(), quantity);
    typeInto(form->priceBox(), price);
    click(form->cmdUpdate());

    if (!stored.isEmpty()) {
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
        QCOMPARE(storedBooks(), before + QStringList{QStringLiteral("小说|") + stored});
        return;
    }
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 64);
    QVERIFY2(m_desktop->prompts[0].text.contains(field), qPrintable(m_desktop->prompts[0].text));
    QVERIFY(form->IsAdding());
    QCOMPARE(form->titleBox()->text(), title);
    QCOMPARE(form->quantityBox()->text(), quantity);
    QCOMPARE(form->priceBox()->text(), price);
    QCOMPARE(storedBooks(), before);
}

QTEST_MAIN(tst_frmBook)
#include "tst_frmbook.moc"
