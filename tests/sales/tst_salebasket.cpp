/*
 * Opens the sale form in a test window area, works it through the helpers inherited from
 * EditorTestCase, and checks three things: what the form shows, what it asks, and what the
 * database holds afterwards. Messages do not wait for a person: answers are put into m_desktop
 * before the click that needs them, and the prompts shown are collected there until cleared. Each
 * case starts from the rows inserted by init, so the expected amounts follow from those prices and
 * the 0.85 rate. Cases in which nothing may be sold compare dumps from everything taken before and
 * after.
 */
#include "BasketList.h"
#include "ChildWindows.h"
#include "EditorHost.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"
#include "frmPayKind.h"
#include "usrCombo.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTreeWidget>

// The basket of the sale screen driven with real keys and clicks: books
// added, changed and taken out, the payment and its change, the whole basket
// recorded as one sale, and a line refused by the commit named to the clerk.
class tst_SaleBasket : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();

    void basketIsRecordedWithItsPayment_data();
    void basketIsRecordedWithItsPayment();
    void linesAreChangedAndTakenOut();
    void refusedLineIsNamedAndNothingIsWritten();
    void cashShortOfTheDueIsToldFirst();
    void saleWithoutTheBasketIsPaidExactly_data();
    void saleWithoutTheBasketIsPaidExactly();
    void payKindsAreTheAdministratorsToChange();
    void closingWithABasketAsksFirst();

private:
    frmBookSell *openForm();
    // The book chosen and the quantity typed, then 加入.
    void add(frmBookSell *form, const QString &category, const QString &book,
             const QString &quantity);
    QStringList basketRows(frmBookSell *form) const;
    QStringList everything();
};

// Runs the base class first, since that prepares the m_db and m_host used below. The stocks are
// small on purpose, 5, 10 and 2, so that a few copies reach the limit.
void tst_SaleBasket::init()
{
    EditorTestCase::init();
    // The name signed in here is what the sales rows must show as CurrentUser, and the user whose
    // rights payKindsAreTheAdministratorsToChange lowers.
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    // Child windows opened by the program go into the area of the test host, where the tests can
    // activate and close them.
    setChildWindowArea(m_host->area);
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说'), ('诗歌')")));
    // The doubled quote is SQL for one apostrophe. The title Tom's Diary makes sure that such a
    // name passes through the selectors, the commit and the messages unharmed.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "('小说', '红楼梦', 5, 125000), ('诗歌', '唐诗', 10, 100000), ('小说', "
                       "'Tom''s Diary', 2, 80000)")));
}

// Returns null if the window did not open, which callers check. Pending events are handled first,
// so the form is shown and filled before the first key is sent.
frmBookSell *tst_SaleBasket::openForm()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (form)
        QApplication::processEvents();
    return form;
}

// Does not check whether the book was accepted: a refusal appears as a prompt in m_desktop and a
// basket left as it was. Quantities can be typed without clearing the box, because a successful
// add empties it.
void tst_SaleBasket::add(frmBookSell *form, const QString &category, const QString &book,
                         const QString &quantity)
{
    chooseWithArrows(form->usrBookKind(), category);
    chooseWithArrows(form->UsrBookName(), book);
    click(form->quantityBox());
    typeText(form->quantityBox(), quantity);
    click(form->cmdAdd());
}

// One string for each line, columns joined by a bar: book with category, quantity, price, rate and
// amount, as displayed and not as stored.
QStringList tst_SaleBasket::basketRows(frmBookSell *form) const
{
    QStringList rows;
    const QTreeWidget *list = form->basket()->lstBasket();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        rows << cells.join(u'|');
    }
    return rows;
}

// Covers sales, sale counts, receipts and stock, so one comparison shows whether a refused or
// abandoned sale left any trace.
QStringList tst_SaleBasket::everything()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblSellCount")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblReceipt")) +
           m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook ORDER BY ID"));
}

void tst_SaleBasket::basketIsRecordedWithItsPayment_data()
{
    QTest::addColumn<int>("kind"); // the entry of the payment list
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("change");   // as the screen shows it
    QTest::addColumn<QString>("paidLine"); // of the question
    QTest::addColumn<QString>("receipt");  // 付款方式|实收金额|找零金额 as stored
    // The basket comes to 36.55, so 100 in cash gives 63.45 back, stored as 634500 in units of
    // 1/10000.
    QTest::newRow("cash_with_change") << 0 << "100"
                                      << "找零: 63.45 元"
                                      << "付款方式: 现金, 实收 100.00 元, 找零 63.45 元"
                                      << "现金|1000000|634500";
    // Entry 2 of the payment list is 微信. Without cash there is nothing to give or return, and both
    // columns are stored as null, not as zero.
    QTest::newRow("wechat") << 2 << ""
                            << ""
                            << "付款方式: 微信"
                            << "微信|<null>|<null>";
}

void tst_SaleBasket::basketIsRecordedWithItsPayment()
{
    QFETCH(int, kind);
    QFETCH(QString, given);
    QFETCH(QString, change);
    QFETCH(QString, paidLine);
    QFETCH(QString, receipt);
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("2"));
    add(form, QStringLiteral("诗歌"), QStringLiteral("唐诗"), QStringLiteral("1"));
    add(form, QStringLiteral("小说"), QStringLiteral("Tom's Diary"), QStringLiteral("1"));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // At 0.85 the lines are 21.25, 8.50 and 6.80, which add up to the 36.55 of the total.
    QCOMPARE(basketRows(form),
             (QStringList{"红楼梦 (小说)|2|12.50|85%|21.25", "唐诗 (诗歌)|1|10.00|85%|8.50",
                          "Tom's Diary (小说)|1|8.00|85%|6.80"}));
    QCOMPARE(form->basket()->lblTotal()->text(), QStringLiteral("合计: 36.55 元"));
    // Each 加入 leaves the boxes ready for the next book.
    QVERIFY(form->quantityBox()->text().isEmpty());

    BasketList *basket = form->basket();
    chooseEntry(basket->cboPayKind(), kind);
    // Only cash, entry 0, has an amount to type; for other kinds the box is disabled.
    QCOMPARE(basket->txtGiven()->isEnabled(), kind == 0);
    if (!given.isEmpty()) {
        click(basket->txtGiven());
        typeText(basket->txtGiven(), given);
    }
    QCOMPARE(basket->lblChange()->text(), change);

    // Set before the click, because the question is asked and answered while the click is still
    // being handled.
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{QStringLiteral("确定结算这次交易?\r\n\r\n会员: 张三\r\n"
                                         "1. 红楼梦 (小说) 2 本 21.25 元\r\n"
                                         "2. 唐诗 (诗歌) 1 本 8.50 元\r\n"
                                         "3. Tom's Diary (小说) 1 本 6.80 元\r\n"
                                         "合计: 36.55 元\r\n") +
                              paidLine,
                          QStringLiteral("交易成功！")}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 收入价格, CurrentUser FROM "
                                       "tblBookSell ORDER BY ID")),
             (QStringList{"红楼梦|2|212500|店员甲", "唐诗|1|85000|店员甲",
                          "Tom's Diary|1|68000|店员甲"}));
    // Stocks of 5, 10 and 2 less the 2, 1 and 1 copies sold.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍数量 FROM tblBook ORDER BY ID")),
             (QStringList{"3", "9", "1"}));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 合计金额, 付款方式, 实收金额, 找零金额 FROM "
                                       "tblReceipt")),
             QStringList{QStringLiteral("365500|") + receipt});
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblReceiptLine")),
             QVariant(qint64(3)));
    // The basket is empty for the next member; the grid's top row is the last line.
    QVERIFY(basket->isEmpty());
    QVERIFY(basket->lblTotal()->text().isEmpty());
    QVERIFY(basket->txtGiven()->text().isEmpty());
    // The grid shows the newest sale first, so the last basket line ends up in row 0.
    QCOMPARE(form->Dg()->model()->index(0, 4).data().toString(), QStringLiteral("Tom's Diary"));
    QCOMPARE(form->usrMember()->text(), QStringLiteral("张三"));
}

// Goes through the ways a line can change before the sale: adding the same book again, editing the
// quantity in its cell, the Delete key and the 移除 button. After each change the amounts have to
// follow, and the stock limit holds for the line as a whole.
void tst_SaleBasket::linesAreChangedAndTakenOut()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("2"));
    add(form, QStringLiteral("诗歌"), QStringLiteral("唐诗"), QStringLiteral("1"));
    // The same book again adds to its line, up to its stock of 5.
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("1"));
    // Two and one become a single line of 3, at 3 times 12.50 times 0.85, or 31.875. The third
    // decimal is shown and not rounded away.
    QCOMPARE(basketRows(form).value(0), QStringLiteral("红楼梦 (小说)|3|12.50|85%|31.875"));
    m_desktop->clear();
    // Three more would be within the stock of 5 taken alone, but with the 3 in the basket they
    // make 6. The line must stay as it was.
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("3"));
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("售书数量大于库存数(购物篮里已有 3 本), "
                                        "请购买对应书籍入库,请重新输入")});
    QCOMPARE(form->basket()->lineCount(), 2);

    // The quantity is changed in its cell, within the stock.
    QTreeWidget *list = form->basket()->lstBasket();
    click(list->viewport());
    // Column 1 is the quantity, and F2 opens its editor, a spin box that then exists as a child of
    // the list.
    list->setCurrentItem(list->topLevelItem(0), 1);
    QTest::keyClick(list, Qt::Key_F2);
    auto *box = list->findChild<QSpinBox *>();
    QVERIFY(box);
    // The limit is the book's stock, so the editor itself cannot be set to more than can be sold.
    QCOMPARE(box->maximum(), 5);
    // Selected so that the typed 4 replaces the 3 instead of joining it.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("4"));
    // (Keys typed fast reach the box once the scan reader has told them from a scan.)
    QTRY_COMPARE(box->text(), QStringLiteral("4"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_COMPARE(list->topLevelItem(0)->text(1), QStringLiteral("4"));
    // Four copies give 42.50, and with 8.50 for the other line the total is 51.00.
    QCOMPARE(basketRows(form).value(0), QStringLiteral("红楼梦 (小说)|4|12.50|85%|42.50"));
    QCOMPARE(form->basket()->lblTotal()->text(), QStringLiteral("合计: 51.00 元"));

    // Delete takes the line out; 移除 the other.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(basketRows(form), QStringList{"红楼梦 (小说)|4|12.50|85%|42.50"});
    // No line is chosen by hand first: after the deletion the remaining line has to be the current
    // one for the button to work on.
    click(form->basket()->cmdRemove());
    QVERIFY(form->basket()->isEmpty());
    QVERIFY(form->basket()->lblTotal()->text().isEmpty());
    // The grid kept its row meanwhile, and the selectors their texts.
    QCOMPARE(form->usrMember()->text(), QStringLiteral("张三"));
}

void tst_SaleBasket::refusedLineIsNamedAndNothingIsWritten()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("2"));
    // Accepted now, since 2 is exactly the stock; the shortage arises only after the basket is
    // filled, so the commit has to find it.
    add(form, QStringLiteral("小说"), QStringLiteral("Tom's Diary"), QStringLiteral("2"));
    // Another counter sold one of the two meanwhile.
    QVERIFY(m_db->exec(
        QStringLiteral("UPDATE tblBook SET 书籍数量 = 1 WHERE 书籍名称 = 'Tom''s Diary'")));
    // Taken after the other counter's sale, so that the lowered stock counts as the starting
    // state.
    const QStringList before = everything();
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().value(1),
             QStringLiteral("第 2 行“Tom's Diary”:售书数量大于库存数(现有库存 1 本), "
                            "本次交易失败！请购买对应书籍入库。"));
    // The first line had enough stock, so an unchanged database shows that it was not sold on its
    // own: the basket is recorded whole or not at all.
    QCOMPARE(everything(), before);
    // The basket stays, the refused line chosen, for the clerk to change it.
    QCOMPARE(form->basket()->lineCount(), 2);
    QCOMPARE(form->basket()->lstBasket()->currentIndex().row(), 1);
}

void tst_SaleBasket::cashShortOfTheDueIsToldFirst()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("2"));
    click(form->basket()->txtGiven());
    typeText(form->basket()->txtGiven(), QStringLiteral("20"));
    // The due is 21.25, so 20 in cash leaves 1.25 missing, shown while typing and before any sale
    // is tried.
    QCOMPARE(form->basket()->lblChange()->text(), QStringLiteral("还差 1.25 元"));
    const QStringList before = everything();
    m_desktop->clear();
    click(form->cmdSell());
    // A single message means the amount is checked before the confirmation question, and no answer
    // had to be prepared. The focus then goes back to the box that needs correcting.
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("实收金额 20.00 元少于应收金额 21.25 元,请重新输入")});
    QCOMPARE(everything(), before);
    QVERIFY(form->basket()->txtGiven()->hasFocus());
}

void tst_SaleBasket::saleWithoutTheBasketIsPaidExactly_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("asked");   // after the question as it always was
    QTest::addColumn<QString>("receipt"); // 合计金额|付款方式|实收金额|找零金额
    // A kind of -1 leaves the payment list alone. Three copies cost 31.875, recorded as cash given
    // in full with change of 0.
    QTest::newRow("payment_untouched") << -1 << ""
                                       << "318750|现金|318750|0";
    QTest::newRow("wechat_chosen") << 2 << "\r\n付款方式: 微信"
                                   << "318750|微信|<null>|<null>";
}

void tst_SaleBasket::saleWithoutTheBasketIsPaidExactly()
{
    // A clerk who never presses 加入 sells one book as always; the sale gets
    // its receipt, paid in cash exactly unless another kind was chosen.
    QFETCH(int, kind);
    QFETCH(QString, asked);
    QFETCH(QString, receipt);
    frmBookSell *form = openForm();
    QVERIFY(form);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("3"));
    if (kind >= 0)
        chooseEntry(form->basket()->cboPayKind(), kind);
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    // The expected question is built by the program's own SaleConfirmationText, so this case
    // checks the values and the added payment line, not a second copy of the wording.
    SaleEntry sold;
    sold.member = QStringLiteral("张三");
    sold.category = QStringLiteral("小说");
    sold.book = QStringLiteral("红楼梦");
    sold.quantity = 3;
    sold.date = QDate::currentDate();
    QCOMPARE(m_desktop->messageTexts().value(0),
             SaleConfirmationText(sold, *Currency::parse(u"31.875"), sold.date) + asked);
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 合计金额, 付款方式, 实收金额, 找零金额 FROM "
                                       "tblReceipt")),
             QStringList{receipt});
    // Both tables are paired without a condition, so exactly one row comes back only if there is
    // one sale and one receipt line, and its 1 says that they belong together.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT l.销售ID = s.ID FROM tblReceiptLine l, "
                                       "tblBookSell s")),
             QStringList{QStringLiteral("1")});
}

void tst_SaleBasket::payKindsAreTheAdministratorsToChange()
{
    frmBookSell *sale = openForm();
    QVERIFY(sale);
    auto *kinds = m_host->open(new frmPayKind);
    QVERIFY(kinds);
    // Each row reads as the name, a bar and the cash flag, which is 1 for 现金 alone.
    const QString names =
        QStringLiteral("SELECT 付款方式 || '|' || 现金 FROM tblPayKind ORDER BY ID");
    click(kinds->cmdAdd());
    typeInto(kinds->nameBox(), QStringLiteral("购书卡"));
    click(kinds->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // The new kind comes last and is not cash. The order also explains the entry numbers used in
    // the payment cases: 0 is 现金 and 2 is 微信.
    const QStringList added{"现金|1", "银行卡|0", "微信|0", "支付宝|0", "其他|0", "购书卡|0"};
    QCOMPARE(m_db->dump(names), added);

    // Made an ordinary user on another counter, with every box of the master
    // data: the list is still the administrators' alone.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2, PurView = ';1;2;4' "
                                      "WHERE UserName = '店员甲'")));
    // The form was opened while the user still had the right, and only the database row has
    // changed since. The refusal therefore has to come from the rights as they stand now, not as
    // they were at sign-in.
    click(kinds->cmdAdd());
    typeInto(kinds->nameBox(), QStringLiteral("赊账"));
    click(kinds->cmdUpdate());
    QVERIFY2(m_desktop->messageTexts().join(u'|').contains(QStringLiteral("您没有权限完成此操作")),
             qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(m_db->dump(names), added);

    // The sale screen offers the new kind once it comes to the front again.
    click(kinds->cmdCancel());
    // Activating the window is what makes the sale screen read the list again; the events are
    // processed so that this has happened before the check.
    m_host->area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(sale->parentWidget()));
    QApplication::processEvents();
    QVERIFY(sale->basket()->cboPayKind()->findText(QStringLiteral("购书卡")) >= 0);
}

void tst_SaleBasket::closingWithABasketAsksFirst()
{
    frmBookSell *form = openForm();
    QVERIFY(form);
    // Closing may delete the window, and a QPointer then becomes null instead of dangling, so the
    // checks below can still ask about it.
    QPointer<QMdiSubWindow> window = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    QVERIFY(window);
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    add(form, QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("2"));
    add(form, QStringLiteral("诗歌"), QStringLiteral("唐诗"), QStringLiteral("1"));
    const QStringList before = everything();

    // 否, the default answer, keeps the screen and its basket.
    m_desktop->clear();
    // No answer is prepared, so the question gets its default one.
    window->close();
    QApplication::processEvents();
    // Two different books, with 2 and 1 copies, make the 3 in the message.
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("购物篮里还有 2 种书共 3 本没有售出。关闭售书会放弃"
                                        "购物篮,确定要关闭吗?")});
    // The second button being the default means that pressing Enter without reading keeps the
    // basket.
    QVERIFY(m_desktop->prompts[0].code & Desktop::DefaultButton2);
    QVERIFY(window && window->isVisible());
    QCOMPARE(form->basket()->lineCount(), 2);

    // 是 closes it, and nothing was sold.
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    window->close();
    QApplication::processEvents();
    QCOMPARE(m_desktop->prompts.size(), 1);
    // The window may disappear only after further events, either deleted or just hidden, so both
    // are accepted and waited for.
    QTRY_VERIFY(!window || !window->isVisible());
    QCOMPARE(everything(), before);

    // An empty basket closes without a question.
    form = openForm();
    QVERIFY(form);
    window = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    // Clears the question of the earlier close, so that an empty list proves that nothing was
    // asked this time.
    m_desktop->clear();
    window->close();
    QApplication::processEvents();
    QVERIFY(m_desktop->prompts.isEmpty());
    QTRY_VERIFY(!window || !window->isVisible());
}

// Widgets need an application with a GUI, unlike the outbox tests, which run without one.
QTEST_MAIN(tst_SaleBasket)
#include "tst_salebasket.moc"
