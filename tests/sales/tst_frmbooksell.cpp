#include "BasketList.h"
#include "ChildWindows.h"
#include "EditorHost.h"
#include "FaultVfs.h"
#include "FieldValue.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"
#include "frmMember.h"
#include "usrCombo.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

// The sale screen driven with real keys and clicks over a real file: the
// look-ups and their labels, the quantity box and the amount, the checks of
// 售书 in order, a recorded sale and what the screen keeps afterwards, and the
// commit's refusals and failures reaching the clerk with every entry kept.
class tst_frmBookSell : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();

    void opensWithItsControls();
    void lookUpsFillTheLabels_data();
    void lookUpsFillTheLabels();
    void largeStockIsSold_data();
    void largeStockIsSold();
    void categoryNarrowsTheBooks();
    void categoryWithBlanksListsItsBooks();
    void typedFullNamesCountAsChosen();
    void typedCategoryNarrowsTheBooks();
    void namesTypedInAnotherCaseAreSold_data();
    void namesTypedInAnotherCaseAreSold();
    void bookNotInTheCategoryIsToldSo();
    void failedLookUpIsToldAndChangesNothing();
    void notInListPaths();
    void quantityBox_data();
    void quantityBox();
    void quantityBeforeTheBookCanBeLeft();
    void nameNotChosenLeavesNoRate();
    void messageDoesNotTakeTheClick_data();
    void messageDoesNotTakeTheClick();
    void sellChecksInOrder_data();
    void sellChecksInOrder();
    void recordsASale();
    void noteThatActsOnATerminalIsRefused();
    void enterPressesTheFocusedButton();
    void openOverMidnightSellsOnTheNewDay();
    void changedPriceIsConfirmedAgain();
    void refusalAndFailureKeepTheEntries();
    void keysMoveTheGridAndEmptyTheSelectors();
    void activationRefillsTheLists();
    void slowDiskKeepsTheWindowPainting();

private:
    frmBookSell *openForm();
    // Member, category and book chosen from the lists, and a quantity typed.
    void fillSale(frmBookSell *form, const QString &member, const QString &quantity);
    QStringList sales();
    // The messages told, each up to its first line break: the question before
    // a sale without the sale it names.
    QStringList firstLines() const;
};

void tst_frmBookSell::init()
{
    EditorTestCase::init();
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    setChildWindowArea(m_host->area);
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500), ('VIP', 10000), "
        "('半价', 8550), ('特价', 8450)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中'), "
        "('O''Brien', 'VIP', 'Smith''s Co'), ('李四', '半价', '二中'), ('王五', '特价', ''), "
        "('赵六', '没有的等级', '')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说'), ('诗歌')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "('小说', '红楼梦', 5, 125000), ('诗歌', '唐诗', 10, 100000), ('小说', "
                       "'Tom''s Diary', 2, 80000)")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                  "书籍名称, 书籍数量, 收入价格) VALUES "
                                  "('张三', '2024-01-01 00:00:00', '小说', '红楼梦', 1, 106250), "
                                  "('李四', '2024-01-02 00:00:00', '诗歌', '唐诗', 2, 171000)")));
}

// Null when the form did not open; the callers check it with QVERIFY, which cannot be used in a
// function returning a pointer.
frmBookSell *tst_frmBookSell::openForm()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (form)
        QApplication::processEvents();
    return form;
}

void tst_frmBookSell::fillSale(frmBookSell *form, const QString &member, const QString &quantity)
{
    chooseWithArrows(form->usrMember(), member);
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    typeText(form->quantityBox(), quantity);
}

// The sales, the per-sale statistics and the stock in one list; equal lists before and after a
// click show that nothing was recorded in part or in whole.
QStringList tst_frmBookSell::sales()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblSellCount")) +
           m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook ORDER BY ID"));
}

QStringList tst_frmBookSell::firstLines() const
{
    QStringList lines;
    for (const QString &text : m_desktop->messageTexts())
        lines << text.section(QStringLiteral("\r\n"), 0, 0);
    return lines;
}

void tst_frmBookSell::opensWithItsControls()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("售书-2007 "));
    QCOMPARE(form->adoPrimaryRS()->sql(),
             QStringLiteral("select ID,会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格 ,备注 "
                            "from tblBookSell Order by ID desc"));
    // No command strip and no navigation strip.
    for (const char *strip : {"picButtons", "picStatBox"}) {
        const QWidget *found = form->findChild<QWidget *>(QLatin1String(strip));
        QVERIFY(!found || !found->isVisibleTo(form));
    }
    QCOMPARE(form->Label1()->text(),
             QStringLiteral(
                 "系统主要是演示销售关系\r\n\t统计某一类书籍的销售量，某一团体的购书量．\r\n"));
    const QStringList captions{QStringLiteral("标签前有*的项目为必添项"),
                               QStringLiteral("备注:"),
                               QStringLiteral("*会员名称:"),
                               QStringLiteral("卖书时间:"),
                               QStringLiteral("*书籍类别:"),
                               QStringLiteral("*书籍名称:"),
                               QStringLiteral("*书籍数量:"),
                               QStringLiteral("应收金额为:")};
    for (int i = 0; i < captions.size(); ++i)
        QCOMPARE(form->lblLabels(i)->text(), captions[i]);
    QCOMPARE(form->cmdSell()->text(), QStringLiteral("售书"));
    QCOMPARE(form->cmdUserClose()->text(), QStringLiteral("取消"));
    QCOMPARE(form->lblUser()->palette().color(QPalette::WindowText), QColor(0xc0, 0, 0));
    for (QWidget *required :
         {static_cast<QWidget *>(form->usrMember()), static_cast<QWidget *>(form->usrBookKind()),
          static_cast<QWidget *>(form->UsrBookName()), static_cast<QWidget *>(form->quantityBox())})
        QCOMPARE(required->property("Tag").toString(), QStringLiteral("1"));
    QVERIFY(form->amountBox()->isReadOnly());
    QCOMPARE(form->amountBox()->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(form->DTPicker1()->date(), QDate::currentDate());
    QCOMPARE(form->usrMember()->Combo1()->count(), 5);
    QCOMPARE(form->usrBookKind()->Combo1()->count(), 2);
    QCOMPARE(form->UsrBookName()->Combo1()->count(), 3);
    for (QLabel *info : {form->lblUser(), form->lblBookPer(), form->lblBookCount()})
        QVERIFY(info->text().isEmpty());
    QCOMPARE(form->MemberRate(), Currency());
    QCOMPARE(form->BookStock(), 0);
    QCOMPARE(form->UnitPrice(), Currency());
    // The recorded sales, newest first, in the eight columns.
    QCOMPARE(form->Dg()->model()->columnCount(), 8);
    QCOMPARE(form->Dg()->model()->index(0, 1).data().toString(), QStringLiteral("李四"));
    QCOMPARE(form->Dg()->model()->index(1, 1).data().toString(), QStringLiteral("张三"));
    // Cancel closes.
    QPointer<frmBookSell> alive(form);
    click(form->cmdUserClose());
    QTRY_VERIFY(!alive);
}

void tst_frmBookSell::lookUpsFillTheLabels_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("amount"); // for 3 copies at 12.5
    // 3 copies at 12.5 are 37.5, and 37.5 times 0.85 is 31.875.
    QTest::newRow("rate_0.85") << "张三"
                               << "会员类型:[普通] 折率:85%"
                               << "31.875";
    QTest::newRow("rate_1") << "O'Brien"
                            << "会员类型:[VIP] 折率:100%"
                            << "37.5";
    // The percentage is rounded for the label only, with a half going to the even number: 85.5
    // shows as 86 here and 84.5 as 84 in the next row. The amount uses the full rate, 37.5 times
    // 0.855 being 32.0625.
    QTest::newRow("rate_0.855_half_up") << "李四"
                                        << "会员类型:[半价] 折率:86%"
                                        << "32.0625";
    QTest::newRow("rate_0.845_half_down") << "王五"
                                          << "会员类型:[特价] 折率:84%"
                                          << "31.6875";
}

void tst_frmBookSell::lookUpsFillTheLabels()
{
    QFETCH(QString, member);
    QFETCH(QString, user);
    QFETCH(QString, amount);
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, member, QStringLiteral("3"));
    QCOMPARE(form->lblUser()->text(), user);
    QCOMPARE(form->lblBookPer()->text(), QStringLiteral("单价:12.50"));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:5"));
    QCOMPARE(form->BookStock(), 5);
    QCOMPARE(form->amountBox()->text(), amount);
    QVERIFY(m_desktop->prompts.isEmpty());
    // The labels fit their text and stand right of the inputs.
    QVERIFY(form->lblUser()->width() >= form->lblUser()->sizeHint().width());
    QVERIFY(form->lblUser()->x() > form->usrMember()->geometry().right());
}

void tst_frmBookSell::largeStockIsSold_data()
{
    QTest::addColumn<int>("stock");
    // Above 32767, the largest quantity one sale may have, so a stock read into 16 bits would come
    // out wrong.
    QTest::newRow("above_16_bits") << 40000;
    QTest::newRow("largest_the_stock_in_takes") << 2147483647;
}

void tst_frmBookSell::largeStockIsSold()
{
    // The stock-in takes any stock the column holds; the screen reads it whole.
    QFETCH(int, stock);
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍数量 = %1 WHERE 书籍名称 = '红楼梦'").arg(stock)));
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("32767"));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:%1").arg(stock));
    QCOMPARE(form->BookStock(), stock);
    QVERIFY2(m_desktop->messageTexts().isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    click(form->cmdSell());
    QCOMPARE(firstLines(),
             (QStringList{QStringLiteral("确定结算这次交易?"), QStringLiteral("交易成功！")}));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'")),
             QVariant(qint64(stock) - 32767));
}

void tst_frmBookSell::categoryNarrowsTheBooks()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    form->UsrBookName()->setText(QStringLiteral("唐诗"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    QVERIFY(form->UsrBookName()->text().isEmpty());
    QStringList books;
    for (int i = 0; i < form->UsrBookName()->Combo1()->count(); ++i)
        books << form->UsrBookName()->Combo1()->itemText(i);
    books.sort();
    QCOMPARE(books, (QStringList{QStringLiteral("Tom's Diary"), QStringLiteral("红楼梦")}));
    // A title of another category is not in the list now.
    click(form->UsrBookName()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("唐诗"));
    m_desktop->answers = {Desktop::No};
    click(form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?")});
    // A member or level that the file does not hold is told, and prices nothing.
    m_desktop->clear();
    chooseWithArrows(form->usrMember(), QStringLiteral("赵六"));
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral(
                 "会员“赵六”的会员类型“没有的等级”没有折率,请先在会员类别中输入折率。")});
    // The member chosen before (the list's previous entry) no longer prices the sale.
    QVERIFY(form->lblUser()->text().isEmpty());
    QCOMPARE(form->MemberRate(), Currency());
}

void tst_frmBookSell::categoryWithBlanksListsItsBooks()
{
    // A category typed with a stray blank in the category editor: its books
    // are stored under the name as typed, and are sold like any other.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (' 散文 ')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, "
                                      "书籍单价) VALUES (' 散文 ', '背影', 3, 50000)")));
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrBookKind(), QStringLiteral(" 散文 "));
    QCOMPARE(form->UsrBookName()->Combo1()->count(), 1);
    chooseWithArrows(form->UsrBookName(), QStringLiteral("背影"));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:3"));
    QVERIFY2(m_desktop->messageTexts().isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

void tst_frmBookSell::typedFullNamesCountAsChosen()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("O'Brien"));
    QCOMPARE(form->MemberRate().toString(), QStringLiteral("1"));
    // Typing another member's whole name and leaving prices with that member's rate.
    click(form->usrMember()->Combo1());
    form->usrMember()->setText(QString());
    typeText(QApplication::focusWidget(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    QCOMPARE(form->lblUser()->text(), QStringLiteral("会员类型:[普通] 折率:85%"));
    QCOMPARE(form->MemberRate().toString(), QStringLiteral("0.85"));
    click(form->UsrBookName()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("Tom's Diary"));
    click(form->quantityBox());
    QCOMPARE(form->lblBookPer()->text(), QStringLiteral("单价:8.00"));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:2"));
    typeText(form->quantityBox(), QStringLiteral("2"));
    QCOMPARE(form->amountBox()->text(), QStringLiteral("13.6"));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmBookSell::typedCategoryNarrowsTheBooks()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // A category typed whole, as a keyboard clerk does, narrows the books as a choice does.
    click(form->usrBookKind()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("诗歌"));
    // Leaving the category applies it, so the book list is already down to one entry when the
    // focus arrives.
    click(form->UsrBookName()->Combo1());
    QCOMPARE(form->UsrBookName()->Combo1()->count(), 1);
    QCOMPARE(form->UsrBookName()->Combo1()->itemText(0), QStringLiteral("唐诗"));
    typeText(QApplication::focusWidget(), QStringLiteral("唐诗"));
    // Passing through the category again, unchanged, keeps the book.
    click(form->usrBookKind()->Combo1());
    click(form->quantityBox());
    // The book is emptied when the category changes, not whenever the selector is passed through.
    QCOMPARE(form->UsrBookName()->text(), QStringLiteral("唐诗"));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:10"));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
}

void tst_frmBookSell::namesTypedInAnotherCaseAreSold_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<bool>("basket"); // the book added with 加入 first
    // What the file's own comparison takes for the stored name is recorded as
    // typed; a name that differs in a letter outside A-Z, as stored, so that
    // the file finds the row again by it.
    for (const bool basket : {false, true}) {
        const char *way = basket ? "_in_the_basket" : "";
        QTest::addRow("ascii%s", way) << "Java"
                                      << "jAVA"
                                      << "jAVA" << basket;
        QTest::addRow("latin_accents%s", way) << "Élan"
                                              << "élan"
                                              << "Élan" << basket;
        QTest::addRow("full_width_latin%s", way) << "ＪＡＶＡ"
                                                 << "ｊａｖａ"
                                                 << "ＪＡＶＡ" << basket;
        QTest::addRow("greek%s", way) << "ΑΒΓ"
                                      << "αβγ"
                                      << "ΑΒΓ" << basket;
    }
}

// A member, category and title typed in another letter case than stored, 否
// to adding each: the sale finds them on a file as on a server, and the same
// rows are written on both.
void tst_frmBookSell::namesTypedInAnotherCaseAreSold()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, recorded);
    QFETCH(bool, basket);
    QVERIFY(m_db->exec(
        QStringLiteral(
            "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES (?, '普通', ?)"),
        {stored + QStringLiteral("会员"), stored + QStringLiteral("单位")}));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES (?)"),
                       {stored + QStringLiteral("类")}));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, "
                                      "书籍单价) VALUES (?, ?, 5, 100000)"),
                       {stored + QStringLiteral("类"), stored + QStringLiteral("入门")}));
    frmBookSell *form = openForm();
    QVERIFY(form);
    const auto type = [&](usrCombo *selector, const QString &text) {
        click(selector->Combo1());
        typeText(QApplication::focusWidget(), text);
    };
    m_desktop->answers = {Desktop::No, Desktop::No, Desktop::No};
    type(form->usrMember(), typed + QStringLiteral("会员"));
    type(form->usrBookKind(), typed + QStringLiteral("类"));
    type(form->UsrBookName(), typed + QStringLiteral("入门"));
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("2"));
    QCOMPARE(m_desktop->messageTexts(),
             QStringList(3, QStringLiteral("输入数据不数据库中不存在 是否要加入?")));
    m_desktop->clear();
    if (basket) {
        // 加入 looks the typed title up as a choice would: its price and stock.
        click(form->cmdAdd());
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
        QCOMPARE(form->basket()->lstBasket()->topLevelItemCount(), 1);
        QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:5"));
    }
    click(form->cmdSell());
    QCOMPARE(firstLines(),
             (QStringList{QStringLiteral("确定结算这次交易?"), QStringLiteral("交易成功！")}));
    QVERIFY2(m_desktop->messageTexts().value(0).contains(QStringLiteral(": 17.00 元")),
             qPrintable(m_desktop->messageTexts().value(0)));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格 "
                                       "FROM tblBookSell WHERE ID = 3")),
             QStringList{QStringLiteral("%1会员|%1类|%1入门|2|170000").arg(recorded)});
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount")),
             QStringList{QStringLiteral("%1会员|%1类|%2单位").arg(recorded, stored)});
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = ?"),
                          {stored + QStringLiteral("入门")}),
             QVariant(qint64(3)));
    // And the file finds the member's sale by the member's name, as its report does.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell WHERE 会员名称 = ?"),
                          {stored + QStringLiteral("会员")}),
             QVariant(qint64(1)));
}

void tst_frmBookSell::bookNotInTheCategoryIsToldSo()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // A category that is no entry, kept: the book list is not narrowed, and a
    // book chosen from it is not in that category.
    click(form->usrBookKind()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("小说类"));
    m_desktop->answers = {Desktop::No};
    click(form->UsrBookName()->Combo1());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?")});
    m_desktop->clear();
    typeText(QApplication::focusWidget(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral(
                 "库里没有“小说类”类的书籍“红楼梦”,请从列表中选择书籍类别和书籍。")});
    QCOMPARE(m_desktop->prompts.last().code, 64);
    QVERIFY(form->lblBookCount()->text().isEmpty());
    QVERIFY(form->lblBookPer()->text().isEmpty());
    QCOMPARE(form->BookStock(), 0);
    QCOMPARE(form->UsrBookName()->text(), QStringLiteral("红楼梦"));
    // A book that is there without a stock is still told as unreadable.
    QVERIFY(
        m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = NULL WHERE 书籍名称 = '唐诗'")));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("诗歌"));
    m_desktop->clear();
    chooseWithArrows(form->UsrBookName(), QStringLiteral("唐诗"));
    QCOMPARE(m_desktop->messageTexts(), QStringList{QStringLiteral("书籍数量录入的格式不正确!")});
}

void tst_frmBookSell::failedLookUpIsToldAndChangesNothing()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("O'Brien"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    // Another copy holds the whole file: a look-up cannot read, which is no
    // "no such row" and must not read as a rate, price or stock of nothing.
    CurrentDb().setBusyTimeout(20);
    TestDb::Hold holder = m_db->holdEverything();
    QVERIFY(holder.isValid());
    m_desktop->clear();
    form->usrMember()->setText(QStringLiteral("张三"));
    form->usrMember_Click();
    form->UsrBookName()->setText(QStringLiteral("红楼梦"));
    form->UsrBookName_Click();
    holder.reset();
    QCOMPARE(m_desktop->messageTexts().size(), 2);
    for (const QString &text : m_desktop->messageTexts())
        QVERIFY2(text.contains(QStringLiteral("正被另一个程序使用")), qPrintable(text));
    // Nor does the member before: 张三 is shown, not O'Brien.
    QVERIFY(form->lblUser()->text().isEmpty());
    QCOMPARE(form->MemberRate(), Currency());
    QVERIFY(form->lblBookPer()->text().isEmpty());
    QCOMPARE(form->BookStock(), 0);
    QCOMPARE(form->UnitPrice(), Currency());
}

void tst_frmBookSell::notInListPaths()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // A member not in the list: Yes opens the member form, without a message of
    // its own; the typed name stays. Back here the lists are refilled.
    click(form->usrMember()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("新会员"));
    m_desktop->answers = {Desktop::Yes};
    click(form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?")});
    // The member form may appear a little after the click, so it is polled for. It must also be
    // the active window, or the clerk would type behind it.
    QTRY_VERIFY(findChildForm(m_host->area, frmMember::staticMetaObject));
    QCOMPARE(m_host->area->activeSubWindow()->widget()->metaObject(), &frmMember::staticMetaObject);
    QCOMPARE(form->usrMember()->text(), QStringLiteral("新会员"));
    // Stands for saving the new member in that form.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级) VALUES ('新会员', '普通')")));
    // Coming back activates the sale form again, which reloads the lists and empties the
    // selectors; the new member is then found as an entry.
    m_host->area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();
    QVERIFY(form->usrMember()->text().isEmpty());
    QVERIFY(form->usrMember()->Combo1()->findText(QStringLiteral("新会员")) >= 0);

    m_desktop->clear();
    click(form->usrBookKind()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("没有的类别"));
    // For a category, and below for a book, Yes opens no form: the clerk is told to enter it
    // elsewhere and the text is removed. A member's name, in contrast, stayed in the box.
    m_desktop->answers = {Desktop::Yes};
    click(form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?"),
                          QStringLiteral("库里没有这个类别,请先输入书籍的类别")}));
    QCOMPARE(m_desktop->prompts.last().code, 64);
    QVERIFY(form->usrBookKind()->text().isEmpty());

    m_desktop->clear();
    click(form->UsrBookName()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("没有的书"));
    m_desktop->answers = {Desktop::Yes};
    click(form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?"),
                          QStringLiteral("库里没有这个书籍,请先购入书 CTL+E")}));
    QVERIFY(form->UsrBookName()->text().isEmpty());
}

// Amounts are for 张三 and 红楼梦: 12.5 times 0.85 is 10.625 a copy, and 5 copies are in stock.
void tst_frmBookSell::quantityBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted"); // "ime:" first: committed by an input method
    QTest::addColumn<int>("key");        // pressed after typing, 0 for none
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("messageOnLeaving"); // empty: the focus moves on
    const QString range = QStringLiteral("书籍数量必须是 0 到 32767 之间的整数,请重新输入");
    const QString stock = QStringLiteral("售书数量大于库存数, 请购买对应书籍入库,请重新输入");
    QTest::newRow("one_digit_shows_its_amount") << "2"
                                                << "" << 0 << "2"
                                                << "21.25"
                                                << "";
    // Too many copies still show an amount while typing, 12 times 10.625 being 127.5; the stock is
    // checked when the box is left.
    QTest::newRow("two_digits_over_the_stock") << "12"
                                               << "" << 0 << "12"
                                               << "127.5" << stock;
    QTest::newRow("backspace_edits") << "45"
                                     << "" << int(Qt::Key_Backspace) << "4"
                                     << "42.5"
                                     << "";
    QTest::newRow("enter_keeps_it") << "3"
                                    << "" << int(Qt::Key_Return) << "3"
                                    << "31.875"
                                    << "";
    // The cursor goes back between 3 and 5, and Delete takes away the 5.
    QTest::newRow("left_then_delete") << "35"
                                      << "" << int(Qt::Key_Left) << "3"
                                      << "31.875"
                                      << "";
    QTest::newRow("letters_are_dropped") << "2x"
                                         << "" << 0 << "2"
                                         << "21.25"
                                         << "";
    // A typed letter is dropped, but pasted text comes in whole. It then has no amount and is
    // refused on leaving.
    QTest::newRow("pasted_12a") << ""
                                << "12a" << 0 << "12a"
                                << "" << range;
    QTest::newRow("pasted_40000") << ""
                                  << "40000" << 0 << "40000"
                                  << "" << range;
    // The text column holds what the box shows after leaving; until then the box is still empty.
    QTest::newRow("left_empty_is_0") << ""
                                     << "" << 0 << "0"
                                     << "0"
                                     << "";
}

void tst_frmBookSell::quantityBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, amount);
    QFETCH(QString, messageOnLeaving);
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), typed);
    if (pasted.startsWith(u"ime:")) {
        QInputMethodEvent commit;
        commit.setCommitString(pasted.mid(4));
        QApplication::sendEvent(form->quantityBox(), &commit);
    } else if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        // Pasting reaches the box as one piece of text, past the handling of single typed keys.
        QTest::keyClick(form->quantityBox(), Qt::Key_V, Qt::ControlModifier);
    }
    if (key == Qt::Key_Left) {
        QTest::keyClick(form->quantityBox(), Qt::Key_Left);
        QTest::keyClick(form->quantityBox(), Qt::Key_Delete);
    } else if (key) {
        QTest::keyClick(form->quantityBox(), Qt::Key(key));
    }
    QCOMPARE(form->quantityBox()->text(), text == u"0" ? QString() : text);
    if (text != u"0")
        QCOMPARE(form->amountBox()->text(), amount);
    // Nothing may be asked or told while the clerk is still editing.
    QVERIFY(m_desktop->prompts.isEmpty());

    // Leaves the box for a widget that accepts the focus, which starts the check.
    click(form->amountBox());
    QApplication::processEvents();
    QCOMPARE(form->quantityBox()->text(), text);
    if (messageOnLeaving.isEmpty()) {
        QVERIFY(m_desktop->prompts.isEmpty());
        QCOMPARE(form->amountBox()->text(), amount);
        QCOMPARE(QApplication::focusWidget(), form->amountBox());
    } else {
        QCOMPARE(m_desktop->messageTexts(), QStringList{messageOnLeaving});
        // The focus may be sent back after the click has been handled, so the comparison is
        // retried.
        QTRY_COMPARE(QApplication::focusWidget(), form->quantityBox());
    }
}

void tst_frmBookSell::quantityBeforeTheBookCanBeLeft()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // No book chosen yet: no stock to hold the quantity against, the clerk goes on.
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("12"));
    click(form->usrMember()->Combo1());
    QApplication::processEvents();
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(QApplication::focusWidget(), form->usrMember()->Combo1());
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    QCOMPARE(form->amountBox()->text(), QStringLiteral("127.5"));
    // The sale itself holds it against the stock of the book, before any
    // question, writing nothing.
    const QStringList before = sales();
    m_desktop->clear();
    click(form->cmdSell());
    const QString tooMany = QStringLiteral("售书数量大于库存数, 请购买对应书籍入库,请重新输入");
    QCOMPARE(m_desktop->messageTexts(), QStringList{tooMany});
    QCOMPARE(sales(), before);
    QTRY_COMPARE(QApplication::focusWidget(), form->quantityBox());
    // Told once for that quantity: leaving the box again says nothing more.
    m_desktop->clear();
    click(form->noteBox());
    QApplication::processEvents();
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // Another quantity above the stock is told when the box is left.
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("3"));
    click(form->noteBox());
    QTRY_COMPARE(m_desktop->messageTexts(), QStringList{tooMany});
    QTRY_COMPARE(QApplication::focusWidget(), form->quantityBox());
}

void tst_frmBookSell::nameNotChosenLeavesNoRate()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("2"));
    QCOMPARE(form->amountBox()->text(), QStringLiteral("21.25"));
    // A name that is no member, 否 to adding it: 张三's rate does not price it.
    form->usrMember()->Combo1()->setFocus(Qt::TabFocusReason);
    form->usrMember()->setText(QString());
    typeText(QApplication::focusWidget(), QStringLiteral("钱八"));
    m_desktop->answers = {Desktop::No};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?")});
    QVERIFY(form->lblUser()->text().isEmpty());
    QVERIFY(form->amountBox()->text().isEmpty());
    QCOMPARE(form->MemberRate(), Currency());
    // Asked once for that name: passing through the box again asks nothing.
    m_desktop->clear();
    form->usrMember()->Combo1()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // 售书 refuses it at once: no question about a sale that cannot be made.
    const QStringList before = sales();
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("库里没有会员“钱八”,本次交易失败！请从列表中选择会员。")});
    QCOMPARE(sales(), before);
    QCOMPARE(focusedControl(), QStringLiteral("usrMember"));
}

void tst_frmBookSell::messageDoesNotTakeTheClick_data()
{
    // The box the focus is in when 售书 is clicked, what it holds, and the one
    // message the click brings: the sale's own.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity_above_the_stock")
        << "quantity"
        << "12"
        << "售书数量大于库存数, 请购买对应书籍入库,请重新输入";
    QTest::newRow("member_not_in_the_list")
        << "member"
        << "钱八"
        << "库里没有会员“钱八”,本次交易失败！请从列表中选择会员。";
}

void tst_frmBookSell::messageDoesNotTakeTheClick()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("2"));
    if (box == u"quantity") {
        form->quantityBox()->clear();
        typeText(form->quantityBox(), typed);
    } else {
        click(form->usrMember()->Combo1());
        form->usrMember()->setText(QString());
        typeText(QApplication::focusWidget(), typed);
    }
    const QStringList before = sales();
    m_desktop->clear();
    m_desktop->answers = {Desktop::No, Desktop::No};
    // The click that takes the focus out of the box presses 售书; what leaving
    // the box would tell comes after it, and the sale has told it already.
    click(form->cmdSell());
    QApplication::processEvents();
    QApplication::processEvents();
    QCOMPARE(m_desktop->messageTexts().join(u'|'), message);
    QCOMPARE(sales(), before);
}

void tst_frmBookSell::sellChecksInOrder_data()
{
    QTest::addColumn<QString>("quantity"); // "-" leaves the box untouched
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // An empty quantity is caught by the general check for required entries, and the focus
    // expected after it is the member selector.
    QTest::newRow("quantity_never_entered") << "-"
                                            << "红楼梦"
                                            << "必填项,不允许为空!"
                                            << "usrMember";
    QTest::newRow("quantity_0") << "0"
                                << "红楼梦"
                                << "卖0本书　本次交易失败！"
                                << "txtFields(6)";
    // Blanks get past the check for empty entries and are caught by a message of their own.
    QTest::newRow("book_of_blanks") << "2"
                                    << "   "
                                    << "书名为空　本次交易失败！"
                                    << "UsrBookName";
    QTest::newRow("no_to_the_question") << "2"
                                        << "红楼梦"
                                        << "确定结算这次交易?"
                                        << "cmdSell";
}

void tst_frmBookSell::sellChecksInOrder()
{
    QFETCH(QString, quantity);
    QFETCH(QString, book);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    if (quantity != u"-") {
        click(form->quantityBox());
        typeText(form->quantityBox(), quantity);
    }
    form->UsrBookName()->setText(book);
    const QStringList before = sales();
    m_desktop->clear();
    m_desktop->answers = {Desktop::No};
    click(form->cmdSell());
    QApplication::processEvents();
    QCOMPARE(firstLines(), QStringList{message});
    QCOMPARE(m_desktop->prompts[0].code, message.startsWith(u"确定") ? 36 : 64);
    QVERIFY(QApplication::focusWidget());
    const QWidget *focused = QApplication::focusWidget();
    while (focused && focused->objectName() != focus && focused != form)
        focused = focused->parentWidget();
    QVERIFY2(focused && focused->objectName() == focus,
             qPrintable(QApplication::focusWidget()->objectName()));
    QCOMPARE(sales(), before);
}

void tst_frmBookSell::recordsASale()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // The grid off its first row: a move empties the selectors, the sale does not.
    QVERIFY(form->adoPrimaryRS()->moveTo(1));
    form->DTPicker1()->setDate(QDate(2024, 5, 6));
    fillSale(form, QStringLiteral("O'Brien"), QStringLiteral("3"));
    click(form->noteBox());
    typeText(form->noteBox(), QStringLiteral("开发票"));
    m_desktop->clear();
    click(form->cmdSell());
    QCOMPARE(firstLines(),
             (QStringList{QStringLiteral("确定结算这次交易?"), QStringLiteral("交易成功！")}));
    // The question names what the sale records, and the day that is not today.
    QCOMPARE(m_desktop->messageTexts().value(0),
             QStringLiteral("确定结算这次交易?\r\n\r\n会员: O'Brien\r\n书籍: 红楼梦 (小说)\r\n"
                            "数量: 3 本\r\n应收金额: 37.50 元\r\n卖书时间: ") +
                 QDate(2024, 5, 6).toString(ShortDateFormat()) + QStringLiteral(" (不是今天)"));
    QCOMPARE(m_desktop->prompts[0].code, 36);
    QCOMPARE(m_desktop->prompts[1].code, 64);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 会员名, 图书类别, 会员单位名 FROM tblSellCount")),
             QStringList{QStringLiteral("O'Brien|小说|Smith's Co")});
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT ID, 会员名称, 书籍类别, 书籍名称, 书籍数量, "
                                  "收入价格, 备注, CurrentUser FROM tblBookSell WHERE ID = 3")),
        QStringList{QStringLiteral("3|O'Brien|小说|红楼梦|3|375000|开发票|店员甲")});
    // The day shown, at the time of day of the sale.
    const QString when =
        m_db->dump(QStringLiteral("SELECT 卖书时间 FROM tblBookSell WHERE ID = 3")).value(0);
    QVERIFY2(QDateTime::fromString(when, u"yyyy-MM-dd HH:mm:ss").date() == QDate(2024, 5, 6),
             qPrintable(when));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'")),
             QVariant(qint64(2)));

    // The new sale heads the grid and is its current row, so that 退货… takes it.
    QAbstractItemModel *grid = form->Dg()->model();
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->index(0, 0).data().toString(), QStringLiteral("3"));
    QCOMPARE(grid->index(0, 1).data().toString(), QStringLiteral("O'Brien"));
    QCOMPARE(grid->index(0, 6).data().toString(), QStringLiteral("37.50"));
    QCOMPARE(form->adoPrimaryRS()->currentRow(), 0);
    QCOMPARE(form->Dg()->currentIndex().row(), 0);
    // The per-sale boxes and labels are empty; selectors, date and remembered values stay.
    QVERIFY(form->quantityBox()->text().isEmpty());
    QVERIFY(form->amountBox()->text().isEmpty());
    QVERIFY(form->noteBox()->toPlainText().isEmpty());
    for (QLabel *info : {form->lblUser(), form->lblBookPer(), form->lblBookCount()})
        QVERIFY(info->text().isEmpty());
    QCOMPARE(form->usrMember()->text(), QStringLiteral("O'Brien"));
    QCOMPARE(form->usrBookKind()->text(), QStringLiteral("小说"));
    QCOMPARE(form->UsrBookName()->text(), QStringLiteral("红楼梦"));
    // A sale on another day than today: the next one is dated today again, and
    // the status bar says which day the last one went to.
    QCOMPARE(form->DTPicker1()->date(), QDate::currentDate());
    QVERIFY(form->lblLastSale());
    QCOMPARE(form->lblLastSale()->parentWidget(), m_host->main.statusBar());
    QVERIFY2(form->lblLastSale()->text().contains(QDate(2024, 5, 6).toString(ShortDateFormat())),
             qPrintable(form->lblLastSale()->text()));
    QCOMPARE(form->MemberRate().toString(), QStringLiteral("1"));
    QCOMPARE(form->UnitPrice().toString(), QStringLiteral("12.5"));
    QCOMPARE(form->BookStock(), 5);
}

// A remark pasted with a terminal's escape sequence is refused before the
// question, named, and nothing is sold.
void tst_frmBookSell::noteThatActsOnATerminalIsRefused()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("1"));
    click(form->noteBox());
    form->noteBox()->insertPlainText(QStringLiteral("开发票\n\x1b]0;x\x07"));
    const QStringList before = sales();
    m_desktop->clear();
    click(form->cmdSell());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY2(m_desktop->prompts[0].text.contains(QStringLiteral("U+001B(ESC)")),
             qPrintable(m_desktop->prompts[0].text));
    QCOMPARE(QApplication::focusWidget(), form->noteBox());
    QCOMPARE(sales(), before);
}

void tst_frmBookSell::enterPressesTheFocusedButton()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("1"));
    // Tabbed to 售书, the clerk presses Enter as well as Space.
    form->cmdSell()->setFocus(Qt::TabFocusReason);
    m_desktop->clear();
    m_desktop->answers = {Desktop::No};
    QTest::keyClick(form->cmdSell(), Qt::Key_Return);
    QCOMPARE(firstLines(), QStringList{QStringLiteral("确定结算这次交易?")});
}

void tst_frmBookSell::openOverMidnightSellsOnTheNewDay()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    const QDate opened = QDate::currentDate();
    QCOMPARE(form->DTPicker1()->date(), opened);
    // The screen stays open at the counter into the next day: the sale is of that day.
    form->setToday(opened.addDays(1));
    fillSale(form, QStringLiteral("张三"), QStringLiteral("1"));
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(form->DTPicker1()->date(), opened.addDays(1));
    // A date the clerk set by hand holds for the sale it was set for; the
    // picker then shows the day of the counter again.
    form->DTPicker1()->setDate(QDate(2024, 5, 6));
    form->setToday(opened.addDays(2));
    fillSale(form, QStringLiteral("张三"), QStringLiteral("1"));
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(form->DTPicker1()->date(), opened.addDays(2));
    QStringList days;
    for (const QString &stored :
         m_db->dump(QStringLiteral("SELECT 卖书时间 FROM tblBookSell WHERE ID > 2 ORDER BY ID")))
        days << stored.left(10);
    QCOMPARE(days,
             (QStringList{opened.addDays(1).toString(Qt::ISODate), QStringLiteral("2024-05-06")}));
}

void tst_frmBookSell::changedPriceIsConfirmedAgain()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("2"));
    QCOMPARE(form->amountBox()->text(), QStringLiteral("21.25"));
    // Another copy of the program changed the price meanwhile.
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍单价 = 130000 WHERE 书籍名称 = '红楼梦'")));
    const QStringList before = sales();
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes, Desktop::No};
    click(form->cmdSell());
    QCOMPARE(firstLines(),
             (QStringList{QStringLiteral("确定结算这次交易?"),
                          QStringLiteral("单价或折率已经改变,应收金额现在是 22.10 元。")}));
    QVERIFY2(m_desktop->messageTexts().value(1).contains(QStringLiteral("应收金额: 22.10 元")),
             qPrintable(m_desktop->messageTexts().value(1)));
    QCOMPARE(form->amountBox()->text(), QStringLiteral("22.1"));
    QCOMPARE(sales(), before);

    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes, Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().last(), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 收入价格 FROM tblBookSell WHERE ID = 3")),
             QVariant(qint64(221000)));
}

void tst_frmBookSell::refusalAndFailureKeepTheEntries()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("4"));
    click(form->noteBox());
    typeText(form->noteBox(), QStringLiteral("备注"));
    // Collects what must survive a refusal. The stock label is included: it goes on showing 5
    // after the file has changed to 3.
    auto entries = [form] {
        return QStringList{form->usrMember()->text(),   form->usrBookKind()->text(),
                           form->UsrBookName()->text(), form->quantityBox()->text(),
                           form->amountBox()->text(),   form->noteBox()->toPlainText(),
                           form->lblBookCount()->text()};
    };
    const QStringList typed = entries();

    // Another clerk sold copies meanwhile: the stock is short now.
    QVERIFY(
        m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 3 WHERE 书籍名称 = '红楼梦'")));
    const QStringList before = sales();
    m_desktop->clear();
    // 4 copies fit the remembered stock of 5, so leaving the box raises no message; it is the
    // commit that finds 3.
    click(form->cmdSell());
    QCOMPARE(
        m_desktop->messageTexts().last(),
        QStringLiteral("售书数量大于库存数(现有库存 3 本), 本次交易失败！请购买对应书籍入库。"));
    QCOMPARE(QApplication::focusWidget(), form->quantityBox());
    QCOMPARE(entries(), typed);
    QCOMPARE(sales(), before);

    // Another copy holds the file longer than the wait.
    QVERIFY(
        m_db->exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 5 WHERE 书籍名称 = '红楼梦'")));
    // A short wait, so the test does not sit out the usual time before the failure is told.
    CurrentDb().setBusyTimeout(20);
    // Another reader of tblBook is enough to keep the sale from being written, and the question
    // still comes first: two messages, the question and the failure.
    TestDb::Hold reader = m_db->holdRead(QStringLiteral("tblBook"));
    QVERIFY(reader.isValid());
    m_desktop->clear();
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().size(), 2);
    QVERIFY2(m_desktop->messageTexts().last().contains(QStringLiteral("正被另一个程序使用")),
             qPrintable(m_desktop->messageTexts().last()));
    QCOMPARE(entries(), typed);
    // Has to be let go before the next press, or that sale would fail as well.
    reader.reset();
    QCOMPARE(m_db->dump(QStringLiteral("SELECT count(*) FROM tblBookSell")),
             QStringList{QStringLiteral("2")});

    // Pressing again records it.
    m_desktop->clear();
    // Nothing is typed again: the entries kept after the failure are complete enough to sell from.
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().last(), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT count(*) FROM tblBookSell")),
             QStringList{QStringLiteral("3")});
}

void tst_frmBookSell::keysMoveTheGridAndEmptyTheSelectors()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("2"));
    // Puts the grid on its last row, so that Home has a row to move from.
    QVERIFY(form->adoPrimaryRS()->moveLast());
    // The key is pressed in the quantity box and must reach the grid from there; positions count
    // from 1.
    QTest::keyClick(form->quantityBox(), Qt::Key_Home);
    QCOMPARE(form->adoPrimaryRS()->absolutePosition(), 1);
    QVERIFY(form->usrMember()->text().isEmpty());
    QVERIFY(form->usrBookKind()->text().isEmpty());
    QVERIFY(form->UsrBookName()->text().isEmpty());
    // The key went on to the box too; labels and the date stay.
    QCOMPARE(form->quantityBox()->cursorPosition(), 0);
    QCOMPARE(form->lblUser()->text(), QStringLiteral("会员类型:[普通] 折率:85%"));
    QCOMPARE(form->DTPicker1()->date(), QDate::currentDate());
    // Esc closes.
    QPointer<frmBookSell> alive(form);
    QTest::keyClick(form->quantityBox(), Qt::Key_Escape);
    QTRY_VERIFY(!alive);
}

void tst_frmBookSell::activationRefillsTheLists()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("2"));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级) VALUES ('新会员', '普通')")));
    // Another counter sells meanwhile.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES ('王五', '2024-01-03 10:00:00', '小说', '红楼梦', 1, 105625), "
        "('李四', '2024-01-03 11:00:00', '诗歌', '唐诗', 1, 85500)")));
    auto *other = new QWidget;
    QMdiSubWindow *window = m_host->area->addSubWindow(other);
    window->show();
    m_host->area->setActiveSubWindow(window);
    m_host->area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();
    QCOMPARE(form->usrMember()->Combo1()->count(), 6);
    // Their sales head the grid, newest first, read by ID alone.
    QAbstractItemModel *grid = form->Dg()->model();
    QCOMPARE(grid->rowCount(), 4);
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row)
        ids << grid->index(row, 0).data().toString();
    QCOMPARE(ids, (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("2"),
                               QStringLiteral("1")}));
    QVERIFY(form->usrMember()->text().isEmpty());
    QVERIFY(form->usrBookKind()->text().isEmpty());
    QVERIFY(form->UsrBookName()->text().isEmpty());
    QCOMPARE(form->lblUser()->text(), QStringLiteral("会员类型:[普通] 折率:85%"));
    QCOMPARE(form->quantityBox()->text(), QStringLiteral("2"));
}

namespace {

// Tells of every paint of the widget it watches.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(std::function<void()> painted)
        : m_painted(std::move(painted))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    std::function<void()> m_painted;
};

} // namespace

void tst_frmBookSell::slowDiskKeepsTheWindowPainting()
{
    if (m_db->isServer())
        QSKIP("the file's syncs; a server writes its own disk");
    // Every sync of the file takes long, as on a slow share.
    FaultVfs::install();
    frmBookSell *form = openForm();
    QVERIFY(form);
    fillSale(form, QStringLiteral("张三"), QStringLiteral("1"));
    QWidget *viewport = form->Dg()->viewport();
    QElapsedTimer clock;
    QList<qint64> paints;
    PaintWatch watch([&] { paints << clock.elapsed(); });
    viewport->installEventFilter(&watch);
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, viewport, [viewport] { viewport->update(); });
    ask.start(20);
    FaultVfs::delaySyncs(250);
    m_desktop->answers = {Desktop::Yes};
    clock.start();
    form->cmdSell_Click();
    const qint64 took = clock.elapsed();
    FaultVfs::delaySyncs(0);
    ask.stop();
    viewport->removeEventFilter(&watch);
    QCOMPARE(firstLines().last(), QStringLiteral("交易成功！"));
    QVERIFY2(took >= 500, qPrintable(QString::number(took)));
    // The grid was painted all along, never more than 100 ms apart.
    paints.prepend(0);
    paints.append(took);
    qint64 longest = 0;
    for (qsizetype i = 1; i < paints.size(); ++i)
        longest = qMax(longest, paints[i] - paints[i - 1]);
    QVERIFY2(paints.size() > 3 && longest < 100,
             qPrintable(QStringLiteral("%1 paints in %2 ms, longest gap %3 ms")
                            .arg(paints.size() - 1)
                            .arg(took)
                            .arg(longest)));
}

// The moc output included below defines the meta-object of the class declared in this file,
// without which the program would not link.
QTEST_MAIN(tst_frmBookSell)
#include "tst_frmbooksell.moc"
