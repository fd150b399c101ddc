/*
 * Drives the form through its buttons, boxes and combo as a clerk would, then compares what it
 * shows, what it asked and what the database holds. Tests that need books insert them by SQL
 * before opening the form, so that it loads them. Questions are answered from lists in m_desktop,
 * which have to be filled before the action that asks. The tables are read back as lines joined
 * with '|' in ID order, so first, last and at(1) name known rows. Prices are stored as whole
 * ten-thousandths: 12.5 becomes 125000.
 */
#include "BookCode.h"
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
// row's box, the hand-over to the category editor, the values a book's
// columns can store, and the codes of the books in the ISBN box.
class tst_frmBook : public EditorTestCase
{
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and again for each data row. Exact expectations,
    // such as 4 books after a scan, rely on starting from the seeded state.
    void init();
    void controls();
    void requiredOrder_data();
    void requiredOrder();
    void choosingACategoryWhileBrowsing();
    void newCategoryHandedToTheCategoryEditor_data();
    void newCategoryHandedToTheCategoryEditor();
    void storedValues_data();
    void storedValues();
    void aCodeTheShopHasShowsItsBook_data();
    void aCodeTheShopHasShowsItsBook();
    void anUnknownCodeStartsANewBookSavedWithIt_data();
    void anUnknownCodeStartsANewBookSavedWithIt();
    void anEditedBookGetsTheCodeAndADeletedOneLosesIt();
    void inStoreCodeOnRequest();
    void addAfterASaveTypesOverTheCarriedCategory();
    void backInFrontShowsTheStockSoldMeanwhile_data();
    void backInFrontShowsTheStockSoldMeanwhile();

private:
    frmBook *openForm();
    QStringList storedBooks();
    QStringList storedCodes();
    void seedCodedBooks();
    void enterCode(frmBook *form, const QString &code);
};

QStringList tst_frmBook::storedCodes()
{
    // The inner join leaves out a code whose book no longer exists, so an orphaned row would not
    // show here. The deletion test therefore counts tblBookCode directly as well.
    return m_db->dump(QStringLiteral("SELECT b.书籍名称, c.条码, c.未校验 FROM tblBookCode c "
                                     "JOIN tblBook b ON b.ID = c.书籍ID ORDER BY c.ID"));
}

// 围城 in two editions under one ISBN, 红楼梦 under its own, 钢笔 without any.
void tst_frmBook::seedCodedBooks()
{
    // The order of the rows matters: the form opens on 红楼梦, Next leads to 围城 with its 3 copies,
    // and Last leads to 钢笔, the one without a code.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('小说', '红楼梦', 5, "
        "598000), ('小说', '围城', 3, 290000), ('小说', '围城(旧版)', 1, 150000), ('小说', "
        "'钢笔', 9, 80000)")));
    // The codes are attached by title because the IDs are assigned by the database. LIKE '围城%'
    // matches both editions, so two ISBNs give three code rows, the count the tests start from.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookCode (书籍ID, 条码, 未校验) SELECT ID, '9787020002207', 0 FROM tblBook "
        "WHERE 书籍名称 = '红楼梦' UNION ALL SELECT ID, '9787020090006', 0 FROM tblBook WHERE "
        "书籍名称 LIKE '围城%'")));
}

void tst_frmBook::enterCode(frmBook *form, const QString &code)
{
    // Return after the digits is what makes the form act on the code; typing alone leaves it in
    // the box, as the test that edits a book relies on. Pending events are processed so that
    // callers can check the result at once.
    typeInto(form->txtIsbn(), code);
    QTest::keyClick(form->txtIsbn(), Qt::Key_Return);
    QApplication::processEvents();
}

void tst_frmBook::init()
{
    // The base class has to go first: the lines below already use m_host and m_db.
    EditorTestCase::init();
    // The ledger check in storedValues expects this name in the CurrentUser column of the stock
    // movement.
    Session().CurrentUserName = QStringLiteral("admin");
    setChildWindowArea(m_host->area);
    // 小说 is entry 0 of the combo and the other name entry 1. The second one is long and holds a
    // quote, a semicolon and a space, so it tests both the column width and the way names get into
    // SQL.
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
    // The doubled quote is SQL's escape for one quote, so the stored name equals the seeded
    // category.
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('O''Brien; 儿童读物与绘本', '三体', 3, 125000)"));
    frmBook *form = openForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("书籍入库-2007 "));
    QCOMPARE(form->lblLabels(0)->text(), QStringLiteral("标签前有*的项目为必添项"));
    const QStringList labels = {QStringLiteral("备注:"), QStringLiteral("*书籍类别:"),
                                QStringLiteral("*书籍名称:"), QStringLiteral("*书籍数量:"),
                                QStringLiteral("*售书单价:")};
    // Labels 1 to 5 carry the same index as their boxes, while the list starts at 0: label 3, the
    // title, is labels[2].
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(form->lblLabels(i)->text(), labels[i - 1]);
    QVERIFY(qobject_cast<QPlainTextEdit *>(form->txtFields(1)));
    QCOMPARE(form->usrBookKind()->dataSource(),
             QStringLiteral("Select 书籍类别名称 from tblBookKind"));
    // The combo lies exactly over the row's own category box, which stays hidden but still holds
    // the value, as the browsing test reads it from there.
    QCOMPARE(form->usrBookKind()->geometry(), form->txtFields(2)->geometry());
    // isVisibleTo asks about the box itself, relative to the form, so the answer does not depend
    // on whether the form is on screen.
    QVERIFY(!form->txtFields(2)->isVisibleTo(form));
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("O'Brien; 儿童读物与绘本"));
    QCOMPARE(form->Command1()->text(), QStringLiteral("新增"));
    QCOMPARE(form->Dg()->y(), Pixels(2400));
    // QRect's bottom is the last row of pixels inside, so one more is the first row below: the
    // grid ends exactly where the button bar begins.
    QCOMPARE(form->Dg()->geometry().bottom() + 1, form->picButtons()->y());
    // The category column shows the whole name.
    QTableView *grid = form->Dg();
    // The column has to be wider than the bare text, since a cell also needs some room around it.
    QVERIFY(grid->columnWidth(2) >
            grid->fontMetrics().horizontalAdvance(QStringLiteral("O'Brien; 儿童读物与绘本")));
}

void tst_frmBook::requiredOrder_data()
{
    // The list runs in the order the form checks, not in the order the boxes stand. Each row fills
    // one more field than the last, except only_category, which shows that a filled category does
    // not change where the check starts.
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
    // No book is seeded here, so there is no category to carry over, and an empty entry really
    // leaves the combo empty.
    form->usrBookKind()->setText(filled[3]);
    click(form->cmdUpdate());

    // There is one message however many fields are missing; the focus tells which one was meant.
    // With price "9" and the rest empty, it lands on the quantity, txtFields(4).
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
    // Entry 1 is the long category name; the row held 小说 before.
    chooseEntry(form->usrBookKind()->Combo1(), 1);
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields(2))->text(),
             QStringLiteral("O'Brien; 儿童读物与绘本"));
    // The choice has reached the row's box but not the table. It is Next, by leaving the row, that
    // writes it, without Edit or Update having been pressed and without a question.
    QCOMPARE(storedBooks().first(), QStringLiteral("小说|甲|1|10000"));
    click(form->cmdNext());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedBooks(), (QStringList{QStringLiteral("O'Brien; 儿童读物与绘本|甲|1|10000"),
                                         QStringLiteral("小说|乙|2|20000")}));
    // The combo follows the row: the second book shows its own category, not the one just chosen
    // for the first.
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
    // With no categories left, whatever is typed is unknown, and the one added later is the only
    // entry of the combo.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBookKind")));
    frmBook *form = openForm();
    QVERIFY(form);
    // A leftover name from earlier has to be replaced, even by an empty one. Without this value,
    // the row with the empty combo would pass though nothing was handed over.
    Session().PendingBookKindName = QStringLiteral("以前的");
    click(form->cmdAdd());
    focusOn(form->usrBookKind());
    typeText(form->usrBookKind()->Combo1(), typed);
    if (button) {
        click(form->Command1());
        // Clicking 新增 takes the focus out of the combo, so a typed name brings up the question
        // first. No answer is scripted for it, and the category editor opens all the same.
        QCOMPARE(m_desktop->prompts.size(), typed.isEmpty() ? 0 : 1); // leaving the combo asks
    } else {
        // The answer is queued before Tab, because leaving the combo raises the question during
        // that key press.
        m_desktop->answers << Desktop::Yes;
        QTest::keyClick(form->usrBookKind()->Combo1(), Qt::Key_Tab);
    }
    QCOMPARE(Session().PendingBookKindName, typed);

    // The category editor is in front, with the typed name in its box.
    auto *kinds = qobject_cast<frmBookKind *>(m_host->area->activeSubWindow()->widget());
    QVERIFY(kinds);
    QCOMPARE(kinds->nameBox()->text(), typed);
    // An empty name gives nothing to save, so this row ends once the category editor is open with
    // an empty box.
    if (typed.isEmpty())
        return;
    click(kinds->cmdAdd());
    // Starting a new category must not clear the name that was handed over, or the clerk would
    // have to type it twice.
    QCOMPARE(kinds->nameBox()->text(), typed);
    click(kinds->cmdUpdate());
    QCOMPARE(storedCategories(*m_db), QStringList{typed});

    // Back in stock-in the new category can be chosen, and the book is saved.
    m_host->area->setActiveSubWindow(form->subWindow());
    // Bringing stock-in to the front refills its combo, which was empty when the form opened. The
    // new book begun before the detour is still being added, so the remaining boxes can just be
    // filled.
    QCOMPARE(form->usrBookKind()->Combo1()->count(), 1);
    chooseEntry(form->usrBookKind()->Combo1(), 0);
    typeInto(form->titleBox(), QStringLiteral("三体"));
    typeInto(form->quantityBox(), QStringLiteral("5"));
    typeInto(form->priceBox(), QStringLiteral("12.5"));
    // The question from leaving the combo is still recorded; it is dropped so that the check after
    // Update sees only what the saving itself asks.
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
    // The smallest price that can be stored: 0.0001 times 10000 is 1.
    QTest::newRow("price_four_places") << "新书"
                                       << "3"
                                       << "0.0001"
                                       << "新书|3|1"
                                       << "";
    // The comma is kept in the box rather than dropped on typing, which would have turned the
    // price into 125. It is the save that refuses it.
    QTest::newRow("price_comma") << "新书"
                                 << "3"
                                 << "12,5"
                                 << ""
                                 << "书籍单价";
    // One more than 2147483647, the largest signed 32-bit value. It has ten digits, so the box
    // still takes it and the save has to refuse it.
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
    // U+202E makes the text after it display from right to left, so this title would look
    // different from what is stored. The message names the character, not the field.
    QTest::newRow("title_turned_around") << QStringLiteral("abc\u202Egpj.exe") << "1"
                                         << "1"
                                         << ""
                                         << "U+202E(RLO)";
    QTest::newRow("same_category_and_title") << "旧书"
                                             << "1"
                                             << "1"
                                             << ""
                                             << "书籍名称";
    // The title index ignores letter case: OLD collides with the seeded "old" in the same
    // category.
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
    // Full-width letters are not folded to ordinary ones, so this title does not collide with
    // "old" and is saved.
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
    // Taken after the seeding, so a saved row is compared as these lines plus one, and a refused
    // one as exactly these lines.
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
        // The rows expected by the data leave out the category, which is put in front here because
        // it was carried over and not typed.
        QCOMPARE(storedBooks(), before + QStringList{QStringLiteral("小说|") + stored});
        // The new book's stock is a movement in the ledger, by the person saving.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT 变动类型, 变动数量, 变动后库存, CurrentUser "
                                           "FROM tblStockMove")),
                 QStringList{QStringLiteral("入库|%1|%1|admin").arg(quantity)});
        return;
    }
    // A refusal must cost the clerk nothing: one message, still adding, the boxes as typed, and
    // neither a book nor a stock movement left behind.
    QCOMPARE(m_desktop->prompts.size(), 1);
    QCOMPARE(m_desktop->prompts[0].code, 64);
    QVERIFY2(m_desktop->prompts[0].text.contains(field), qPrintable(m_desktop->prompts[0].text));
    QVERIFY(form->IsAdding());
    QCOMPARE(form->titleBox()->text(), title);
    QCOMPARE(form->quantityBox()->text(), quantity);
    QCOMPARE(form->priceBox()->text(), price);
    QCOMPARE(storedBooks(), before);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblStockMove")),
             QVariant(qint64(0)));
}

void tst_frmBook::aCodeTheShopHasShowsItsBook_data()
{
    QTest::addColumn<QString>("typed");
    // Positions in the offered list count from 0, so 1 picks the second edition; -1 cancels. An
    // empty list goes with the rows where no question is expected.
    QTest::addColumn<QList<int>>("choices"); // the answers to the question which book
    QTest::addColumn<QString>("shown");      // the title of the current book afterwards
    QTest::addColumn<QString>("asked");      // the books offered, one a line
    QTest::newRow("isbn13") << "9787020002207" << QList<int>{} << "红楼梦"
                            << "";
    // The ten-digit form of the same ISBN, with hyphens and a small x as check digit. It has to be
    // brought to 9787020002207 before the lookup, since that is what the table holds.
    QTest::newRow("isbn10_of_it") << "7-02-000220-x" << QList<int>{} << "红楼梦"
                                  << "";
    QTest::newRow("two_editions_the_second")
        << "978-7-02-009000-6" << QList<int>{1} << "围城(旧版)"
        << "小说 / 围城,单价 29.00\n小说 / 围城(旧版),单价 15.00";
    // Cancelling leaves the clerk on the book that was current before the scan, 钢笔.
    QTest::newRow("two_editions_cancelled")
        << "9787020090006" << QList<int>{-1} << "钢笔"
        << "小说 / 围城,单价 29.00\n小说 / 围城(旧版),单价 15.00";
}

// Browsing: the book of a code becomes the current one, wherever the clerk was.
void tst_frmBook::aCodeTheShopHasShowsItsBook()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, choices);
    QFETCH(QString, shown);
    QFETCH(QString, asked);
    seedCodedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    // Starting on the last book makes a successful lookup visible as a move; the wanted book is
    // never the one already shown.
    click(form->cmdLast());
    QCOMPARE(form->titleBox()->text(), QStringLiteral("钢笔"));
    QCOMPARE(form->lblCodes()->text(), QStringLiteral("本书条码:没有"));
    m_desktop->choices = choices;
    enterCode(form, typed);

    QCOMPARE(form->titleBox()->text(), shown);
    QVERIFY(!form->IsAdding() && !form->IsEditing());
    if (asked.isEmpty()) {
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    } else {
        QCOMPARE(m_desktop->prompts.size(), 1);
        QCOMPARE(m_desktop->prompts[0].kind, ScriptedDesktop::Prompt::Choice);
        QCOMPARE(m_desktop->prompts[0].proposed, asked);
    }
    // 钢笔 has no code to show, so the label is checked just where a lookup succeeded. It shows the
    // normalized code, not what was typed.
    if (shown != u"钢笔")
        QCOMPARE(form->lblCodes()->text(),
                 QStringLiteral("本书条码:") + BookCode::check(typed).code);
    // A known code must not start a new book, so the four seeded ones remain.
    QCOMPARE(storedBooks().size(), 4);
}

void tst_frmBook::anUnknownCodeStartsANewBookSavedWithIt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("answers"); // to the question about a wrong check digit
    QTest::addColumn<QString>("stored");     // the code row; empty: nothing saved
    QTest::addColumn<QString>("told");       // in the message or question
    // Hyphens and the trailing remark are ignored. The ten-digit code gets 978 in front and a new
    // check digit: 2 becomes 7, giving 9780306406157.
    QTest::newRow("isbn10") << "0-306-40615-2 (pbk.)" << QList<int>{} << "三体|9780306406157|0"
                            << "";
    // A twelve-digit UPC is the same number as a 13-digit code with a leading 0, and it is stored
    // that way.
    QTest::newRow("upc") << "036000291452" << QList<int>{} << "三体|0036000291452|0"
                         << "";
    // The check digit for 978030640615 is 7. Kept at the clerk's word, the code is stored as typed
    // with 1 in 未校验, where a verified code has 0.
    QTest::newRow("wrong_check_kept")
        << "978-0-306-40615-8" << QList<int>{Desktop::Yes} << "三体|9780306406158|1"
        << "应该是 7,不是 8";
    QTest::newRow("wrong_check_not_kept") << "978-0-306-40615-8" << QList<int>{Desktop::No} << ""
                                          << "应该是 7,不是 8";
}

// An unknown code starts a new book with the code in its box; Update saves
// the book and the code together, a wrong check digit only when the clerk says so.
void tst_frmBook::anUnknownCodeStartsANewBookSavedWithIt()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, answers);
    QFETCH(QString, stored);
    QFETCH(QString, told);
    seedCodedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    enterCode(form, typed);
    QVERIFY(form->IsAdding());
    QCOMPARE(form->txtIsbn()->text(), BookCode::check(typed).code);
    // The focus moves on to the title, so the clerk can go on typing after the scan.
    QCOMPARE(focusedControl(), form->titleBox()->objectName());
    typeText(form->titleBox(), QStringLiteral("三体"));
    typeInto(form->quantityBox(), QStringLiteral("2"));
    typeInto(form->priceBox(), QStringLiteral("23"));
    // The question about the check digit comes on Update, not on the scan, so the answer is set
    // just before it.
    m_desktop->answers = answers;
    click(form->cmdUpdate());

    if (told.isEmpty())
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    else
        QVERIFY2(m_desktop->prompts.size() == 1 && m_desktop->prompts[0].text.contains(told),
                 qPrintable(m_desktop->messageTexts().join(u'\n')));
    // Declining stops the whole save: the book is not stored without its code, and the form stays
    // in adding with the title as typed.
    if (stored.isEmpty()) {
        QVERIFY(form->IsAdding());
        QCOMPARE(form->titleBox()->text(), QStringLiteral("三体"));
        QCOMPARE(storedBooks().size(), 4);
        QCOMPARE(storedCodes().size(), 3);
        return;
    }
    QVERIFY(!form->IsAdding());
    // The category was never typed; it is carried over from the first row, on which the form
    // opened.
    QCOMPARE(storedBooks().last(), QStringLiteral("小说|三体|2|230000"));
    QCOMPARE(storedCodes().last(), stored);
    QCOMPARE(form->txtIsbn()->text(), QString());
    // The middle part of the expected line is the code, which moves from the emptied ISBN box to
    // the label of the saved book.
    QVERIFY2(form->lblCodes()->text().contains(stored.section(u'|', 1, 1)),
             qPrintable(form->lblCodes()->text()));
    // The next scan of it finds the new book.
    click(form->cmdFirst());
    // The form was on the new book after saving. First moves it away, so the title below can come
    // only from the lookup.
    enterCode(form, typed);
    QCOMPARE(form->titleBox()->text(), QStringLiteral("三体"));
}

void tst_frmBook::anEditedBookGetsTheCodeAndADeletedOneLosesIt()
{
    seedCodedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    click(form->cmdLast()); // 钢笔
    click(form->cmdEdit());
    typeInto(form->txtIsbn(), QStringLiteral("4006381333931"));
    // While a book is being edited, the code waits in the box and is stored by Update along with
    // the row, without Return.
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(storedCodes().last(), QStringLiteral("钢笔|4006381333931|0"));

    // Not a code: nothing is saved, the typed title included, and the box says why.
    click(form->cmdEdit());
    typeInto(form->titleBox(), QStringLiteral("钢笔(黑)"));
    typeInto(form->txtIsbn(), QStringLiteral("978-7-02-0"));
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    // 978-7-02-0 has seven digits once the hyphens are gone, and the message gives that count.
    QVERIFY2(m_desktop->prompts[0].text.contains(u"有 7 位数字"),
             qPrintable(m_desktop->prompts[0].text));
    QVERIFY(form->IsEditing());
    QCOMPARE(focusedControl(), form->txtIsbn()->objectName());
    // The new title was valid by itself, yet the row is unchanged: the book and its code are saved
    // together or not at all.
    QCOMPARE(storedBooks().last(), QStringLiteral("小说|钢笔|9|80000"));
    click(form->cmdCancel());

    // A book deleted takes its codes along; the other edition keeps the shared one.
    enterCode(form, QStringLiteral("9787020090006"));
    // Entry 1 of the two books offered is 围城(旧版), the edition to be deleted.
    m_desktop->choices = {1};
    enterCode(form, QStringLiteral("9787020090006"));
    QCOMPARE(form->titleBox()->text(), QStringLiteral("围城(旧版)"));
    m_desktop->answers << Desktop::Yes;
    click(form->cmdDelete());
    QCOMPARE(storedCodes(), (QStringList{QStringLiteral("红楼梦|9787020002207|0"),
                                         QStringLiteral("围城|9787020090006|0"),
                                         QStringLiteral("钢笔|4006381333931|0")}));
    // The list above joins the books and would hide a code left behind by the deleted one. The
    // plain count shows that just three rows exist: the three seeded, plus the pen's, less the
    // deleted edition's.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookCode")).toLongLong(), 3);
}

void tst_frmBook::inStoreCodeOnRequest()
{
    seedCodedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    // A book with an ISBN needs none.
    click(form->cmdInStoreCode());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY2(m_desktop->prompts[0].text.contains(u"9787020002207"),
             qPrintable(m_desktop->prompts[0].text));
    m_desktop->clear();

    // The book without one gets one, once.
    click(form->cmdLast());
    // The in-store code is derived from the book's ID, so the ID is read from the table to work
    // out the expected code.
    const qint64 pen =
        m_db->scalar(QStringLiteral("SELECT ID FROM tblBook WHERE 书籍名称 = '钢笔'")).toLongLong();
    click(form->cmdInStoreCode());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    const QString code = BookCode::inStoreCode(pen);
    QCOMPARE(storedCodes().last(), QStringLiteral("钢笔|%1|0").arg(code));
    QCOMPARE(form->lblCodes()->text(), QStringLiteral("本书条码:%1(店内码)").arg(code));
    // The pen now has a code, so asking again brings a message instead of a second code.
    click(form->cmdInStoreCode());
    QCOMPARE(m_desktop->prompts.size(), 1);
    m_desktop->clear();

    // A new book asks for one; it is made with the book's own number when saved.
    click(form->cmdAdd());
    click(form->cmdInStoreCode());
    // The code needs the book's ID, which does not exist until the row is inserted. Until then the
    // box just notes the request in its placeholder, and its text stays empty.
    QCOMPARE(form->txtIsbn()->placeholderText(), QStringLiteral("保存时生成店内码"));
    typeInto(form->titleBox(), QStringLiteral("墨水"));
    typeInto(form->quantityBox(), QStringLiteral("4"));
    typeInto(form->priceBox(), QStringLiteral("6"));
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    const qint64 ink =
        m_db->scalar(QStringLiteral("SELECT ID FROM tblBook WHERE 书籍名称 = '墨水'")).toLongLong();
    QCOMPARE(storedCodes().last(), QStringLiteral("墨水|%1|0").arg(BookCode::inStoreCode(ink)));
    // The request ends with the save; left standing, it would seem to apply to the next book too.
    QCOMPARE(form->txtIsbn()->placeholderText(), QString());
}

void tst_frmBook::addAfterASaveTypesOverTheCarriedCategory()
{
    m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                              "VALUES ('小说', '旧书', 1, 10000)"));
    frmBook *form = openForm();
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(form->titleBox(), QStringLiteral("新书"));
    typeInto(form->quantityBox(), QStringLiteral("1"));
    typeInto(form->priceBox(), QStringLiteral("1"));
    click(form->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));

    // The next book's category starts as the last one's, selected: what the
    // clerk types replaces it, and Tab keeps it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
    QVERIFY(form->IsAdding());
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("小说"));
    QWidget *focus = QApplication::focusWidget();
    // The focus is on a widget inside the combo, not on the combo itself, hence the test for an
    // ancestor.
    QVERIFY(focus && form->usrBookKind()->isAncestorOf(focus));
    // The keys go straight to the focused widget without selecting anything first. If the carried
    // name were not selected, the result would mix 小说 with the typed text.
    QTest::keyClicks(focus, QStringLiteral("O'Brien"));
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("O'Brien"));
}

void tst_frmBook::backInFrontShowsTheStockSoldMeanwhile_data()
{
    QTest::addColumn<QString>("typing"); // "", "browsing" or "editing"
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("title");

    // An untouched row takes the new stock, 1. Once the title has been typed into, the whole row
    // stays as it was, so the quantity remains 3 although the table holds 1.
    QTest::newRow("untouched row") << QString() << QStringLiteral("1") << QStringLiteral("围城");
    QTest::newRow("typed while browsing")
        << QStringLiteral("browsing") << QStringLiteral("3") << QStringLiteral("围城(新)");
    QTest::newRow("being edited") << QStringLiteral("editing") << QStringLiteral("3")
                                  << QStringLiteral("围城(新)");
}

// 售书 sells copies while the stock-in editor stays open behind it; brought
// back to the front, the editor shows the stock the file holds, on the same
// book, unless the clerk has typed into the row: that stays as typed.
void tst_frmBook::backInFrontShowsTheStockSoldMeanwhile()
{
    QFETCH(QString, typing);
    QFETCH(QString, quantity);
    QFETCH(QString, title);
    seedCodedBooks();
    frmBook *form = openForm();
    QVERIFY(form);
    click(form->cmdNext()); // 围城, 3 in stock
    QCOMPARE(form->quantityBox()->text(), QStringLiteral("3"));
    // Remembered to show that refreshing the grid does not resize its columns.
    const int categoryWidth = form->Dg()->columnWidth(2);
    if (typing == QStringLiteral("editing"))
        click(form->cmdEdit());
    if (!typing.isEmpty())
        typeInto(form->titleBox(), QStringLiteral("围城(新)"));

    auto *other = new QWidget;
    QMdiSubWindow *otherWindow = m_host->area->addSubWindow(other);
    otherWindow->show();
    // The editor has to lose its place in front first, since it is the return to it that triggers
    // the refresh.
    m_host->area->setActiveSubWindow(otherWindow);
    // Stands in for a sale of two copies: the table changes without the form being told.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 1 WHERE 书籍名称 = '围城'")));
    m_host->area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();

    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'\n')));
    QCOMPARE(form->quantityBox()->text(), quantity);
    QCOMPARE(form->titleBox()->text(), title);
    QCOMPARE(form->IsEditing(), typing == QStringLiteral("editing"));
    // Switching windows writes nothing: the typed title is not in the table, and the old quantity
    // of 3 has not overwritten the stock of 1.
    QCOMPARE(storedBooks().at(1), QStringLiteral("小说|围城|1|290000"));
    QCOMPARE(form->Dg()->columnWidth(2), categoryWidth);
    // Row 1 is 围城, so the refresh has not sent the clerk back to the first book.
    QCOMPARE(form->Dg()->currentIndex().row(), 1);
}

QTEST_MAIN(tst_frmBook)
#include "tst_frmbook.moc"
