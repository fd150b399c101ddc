/*
 * Works the return dialog the way a clerk does: choose a sale in the grid, press the return
 * button, type a quantity and a reason, confirm. init() seeds two sales, one of today and one long
 * past, and the helpers open the sale screen and the dialog on one of them. m_desktop collects the
 * messages shown, and dumps of the sales, returns and stock taken before and after tell whether
 * anything was written. Other counters are played by writing to the database directly while the
 * screen or the dialog is open.
 */
#include "EditorHost.h"
#include "RecordSet.h"
#include "ReturnMarks.h"
#include "Session.h"
#include "UserRights.h"
#include "clsCurrentDb.h"
#include "frmBookReturn.h"
#include "frmBookSell.h"
#include "usrCombo.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>

// The return dialog opened from the sale screen's grid, with real clicks and
// keys over a real file: who may open it, a return and a void recorded, and
// bad entries told with nothing written.
class tst_frmBookReturn : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();

    void permission_data();
    void permission();
    void rightsTakenWhileTheDialogIsOpen_data();
    void rightsTakenWhileTheDialogIsOpen();
    void returnsOneCopyOfTheChosenLine();
    void badEntriesAreToldAndWriteNothing_data();
    void badEntriesAreToldAndWriteNothing();
    void voidTakesTheWholeLineOfToday();
    void anotherClerksReturnShowsAndLimits();
    void returnRightAfterASaleTakesThatSale();
    void gridMarksTheSalesTakenBack();
    void listMarksTheMembersSalesTakenBack();

private:
    // The sale screen with the grid's row of sale saleId chosen by a click.
    frmBookSell *openOnSale(qint64 saleId);
    frmBookReturn *openDialog(frmBookSell *form);
    QStringList everything();
};

namespace {
// init's sales: ID 1 two copies today, ID 2 two copies long ago.
constexpr qint64 TodaysSale = 1;
constexpr qint64 OldSale = 2;
} // namespace

void tst_frmBookReturn::init()
{
    // The base class comes first: m_db, used from the next line on, belongs to it.
    EditorTestCase::init();
    // Level 1 is the administrator, who needs no codes, so the tests that are not about rights can
    // open the dialog.
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员乙")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000), ('诗歌', '唐诗', 10, "
                                  "100000)")));
    // The first sale is dated today because only such a sale can be voided. Amounts are in
    // ten-thousandths: 171000 is 17.10 for two copies, so returning one gives 8.55, and 212500 is
    // 21.25.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格) VALUES "
                                      "('张三', ?, '小说', '红楼梦', 2, 212500), "
                                      "('李四', '2024-01-02 00:00:00', '诗歌', '唐诗', 2, 171000)"),
                       {QDate::currentDate()}));
}

// Opens a new sale screen and clicks the sale's row. Returns null if the window could not be
// opened; a click that chose another row only gives a warning, and the form is still returned.
frmBookSell *tst_frmBookReturn::openOnSale(qint64 saleId)
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (!form)
        return nullptr;
    // Lets the window lay itself out first, or visualRect() could give a place where the row is
    // not yet shown.
    QApplication::processEvents();
    QTableView *grid = form->Dg();
    // Newest first: the row of sale ID n is the count less n.
    const int row = form->adoPrimaryRS()->recordCount() - int(saleId);
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    if (form->adoPrimaryRS()->value(QStringLiteral("ID")).toLongLong() != saleId)
        qWarning("openOnSale: the click chose another row");
    return form;
}

// Presses the return button and gives the dialog, or null when the form opened none. The tests on
// rights and on a sale with nothing left rely on that null.
frmBookReturn *tst_frmBookReturn::openDialog(frmBookSell *form)
{
    click(form->cmdReturn());
    frmBookReturn *dialog = form->returnDialog();
    // Real clicks and keys need the window on screen, so it waits until the dialog is exposed.
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        qWarning("openDialog: the dialog did not show");
    return dialog;
}

// A snapshot of what a return may change. Rows are sorted by ID, so two snapshots are equal
// exactly when these tables hold the same values.
QStringList tst_frmBookReturn::everything()
{
    return m_db->dump(QStringLiteral("SELECT * FROM tblBookSell ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT * FROM tblBookReturn ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBook ORDER BY ID"));
}

void tst_frmBookReturn::permission_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("purView");
    QTest::addColumn<bool>("opens");
    QTest::newRow("administrator") << QStringLiteral("1") << QString() << true;
    // Rights are codes parted by semicolons, and 6 is the one for returns. The next row has four
    // other codes, to show that none of them opens the dialog.
    QTest::newRow("code_6") << QStringLiteral("2") << QStringLiteral(";6") << true;
    QTest::newRow("code_5_only") << QStringLiteral("2") << QStringLiteral(";5;4;1;2") << false;
    QTest::newRow("nothing") << QStringLiteral("2") << QString() << false;
}

void tst_frmBookReturn::permission()
{
    QFETCH(QString, level);
    QFETCH(QString, purView);
    QFETCH(bool, opens);
    // Replaces the administrator signed in by init(), before the sale screen is made.
    QVERIFY(m_db->signIn(level, purView, QStringLiteral("店员乙")));
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    // Drops earlier messages, so that what is compared below comes from pressing the return
    // button.
    m_desktop->clear();
    frmBookReturn *dialog = openDialog(form);
    QCOMPARE(dialog != nullptr, opens);
    // A refusal is told exactly once, and a dialog that opens says nothing.
    QCOMPARE(m_desktop->messageTexts(), opens ? QStringList() : QStringList{NoPermissionText(6)});
}

void tst_frmBookReturn::rightsTakenWhileTheDialogIsOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("signedOut");
    // Taking code 6 away refuses the return but leaves the clerk signed in; deleting the user also
    // ends the session, which is what signedOut expects.
    QTest::newRow("demoted") << "UPDATE tblUser SET UserLevel = 2, PurView = ';5'"
                             << NoPermissionText(6) << false;
    QTest::newRow("deleted") << "DELETE FROM tblUser" << SignedOutText(UserRights::Gone) << true;
}

void tst_frmBookReturn::rightsTakenWhileTheDialogIsOpen()
{
    QFETCH(QString, change);
    QFETCH(QString, told);
    QFETCH(bool, signedOut);
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    typeText(dialog->txtQuantity(), QStringLiteral("1"));
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("装订错页"));
    const QStringList before = everything();

    // Another copy takes the clerk's rights while the dialog is open.
    QVERIFY(m_db->exec(change));
    m_desktop->clear();
    click(dialog->cmdOK());
    QCOMPARE(m_desktop->messageTexts().size(), 2); // the question, then the refusal
    // Compares just the end, as the dialog may put words of its own before the reason.
    QVERIFY2(m_desktop->messageTexts().last().endsWith(told),
             qPrintable(m_desktop->messageTexts().last()));
    QCOMPARE(m_desktop->ended(), signedOut);
    QCOMPARE(everything(), before);
}

void tst_frmBookReturn::returnsOneCopyOfTheChosenLine()
{
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("退货-2007 "));
    QVERIFY2(dialog->lblSale()->text().contains(QStringLiteral("李四")) &&
                 dialog->lblSale()->text().contains(QStringLiteral("唐诗")),
             qPrintable(dialog->lblSale()->text()));
    QCOMPARE(dialog->lblLeft()->text(), QStringLiteral("已退 0 本,还可退 2 本"));
    // The sale is from 2024, and a void is for sales of the same day.
    QVERIFY(!dialog->chkVoid()->isEnabled());
    // The focus starts in the quantity, so the text below can be typed without a click; the reason
    // needs one.
    QCOMPARE(QApplication::focusWidget(), dialog->txtQuantity());

    typeText(dialog->txtQuantity(), QStringLiteral("1"));
    // One of two copies: 171000 / 2 = 85500, shown as 8.55.
    QCOMPARE(dialog->lblRefund()->text(), QStringLiteral("8.55"));
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("装订错页"));
    QSignalSpy recorded(dialog, &frmBookReturn::returnRecorded);
    click(dialog->cmdOK());
    QCOMPARE(recorded.size(), 1);
    // First the question, then the result. The stock goes from 10 to 11, read after the return was
    // recorded.
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{
                 QStringLiteral("确定退回 1 本《唐诗》(第 2 号销售,会员 李四),退款 8.55 元?"),
                 QStringLiteral("退货成功！退款 8.55 元。1 本书已放回库存(现有库存 11 本)。")}));
    // The grid marks the sale at once (newest first: sale 2 is the top row).
    QCOMPARE(form->returnMark(0), QStringLiteral("已退 1"));
    QVERIFY(form->returnMark(1).isEmpty());
    // The dialog closes by itself after a return, but perhaps not until the event loop has run, so
    // this is waited for.
    QTRY_VERIFY(!form->returnDialog());
    // The row holds the sale, the quantity, the refund in ten-thousandths, the reason, 0 for not
    // void, and the clerk signed in by init().
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 销售ID, 退货数量, 退款金额, 退货原因, 作废, "
                                       "CurrentUser FROM tblBookReturn")),
             QStringList{QStringLiteral("2|1|85500|装订错页|0|店员乙")});
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '唐诗'")),
             QVariant(qint64(11)));
    // The sale itself stays as it was recorded.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍数量, 收入价格 FROM tblBookSell WHERE ID = 2")),
             QStringList{QStringLiteral("2|171000")});
}

void tst_frmBookReturn::badEntriesAreToldAndWriteNothing_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("onReason"); // the focus goes to the reason, else the quantity
    const QString why = QStringLiteral("顾客不要了");
    QTest::newRow("empty") << QString() << why
                           << QStringLiteral("退货数量必须是 1 到 2 之间的整数,请重新输入")
                           << false;
    // Zero has a message of its own, apart from text that is no whole number.
    QTest::newRow("zero") << QStringLiteral("0") << why
                          << QStringLiteral("退0本书　本次退货失败！请重新输入退货数量") << false;
    // The box must take the letter, because the test later finds "1a" still in it.
    QTest::newRow("not_a_number") << QStringLiteral("1a") << why
                                  << QStringLiteral("退货数量必须是 1 到 2 之间的整数,请重新输入")
                                  << false;
    // Sale 2 has two copies and none returned, so 3 is the first quantity above what is left.
    QTest::newRow("more_than_left")
        << QStringLiteral("3") << why
        << QStringLiteral("退货数量大于可退数量(这笔销售还可退 2 本),请重新输入") << false;
    QTest::newRow("no_reason") << QStringLiteral("1") << QString()
                               << QStringLiteral("请填写退货原因") << true;
    // Spaces alone do not count as a reason.
    QTest::newRow("blank_reason") << QStringLiteral("1") << QStringLiteral("   ")
                                  << QStringLiteral("请填写退货原因") << true;
}

void tst_frmBookReturn::badEntriesAreToldAndWriteNothing()
{
    QFETCH(QString, quantity);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    QFETCH(bool, onReason);
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    const QStringList before = everything();
    typeText(dialog->txtQuantity(), quantity);
    click(dialog->txtReason());
    typeText(dialog->txtReason(), reason);
    m_desktop->clear();
    click(dialog->cmdOK());
    // Exactly one message: the entries are checked before the question is asked, so the clerk is
    // never asked to confirm a bad entry.
    QCOMPARE(m_desktop->messageTexts(), QStringList{message});
    QCOMPARE(everything(), before);
    QVERIFY(dialog->isVisible());
    // The cast gives both branches a common pointer type, since the two boxes are of different
    // widget classes.
    QCOMPARE(QApplication::focusWidget(),
             onReason ? static_cast<QWidget *>(dialog->txtReason()) : dialog->txtQuantity());
    // What was typed stays for a correction.
    QCOMPARE(dialog->txtQuantity()->text(), quantity);
    QCOMPARE(dialog->txtReason()->toPlainText(), reason);
}

void tst_frmBookReturn::voidTakesTheWholeLineOfToday()
{
    frmBookSell *form = openOnSale(TodaysSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    QVERIFY(dialog->chkVoid()->isEnabled());
    // Ticking the void box fills in the full quantity and locks it, because a void always takes
    // the whole line; the refund is then the sale's full 21.25.
    click(dialog->chkVoid());
    QCOMPARE(dialog->txtQuantity()->text(), QStringLiteral("2"));
    QVERIFY(dialog->txtQuantity()->isReadOnly());
    QCOMPARE(dialog->lblRefund()->text(), QStringLiteral("21.25"));
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("会员选错了"));
    click(dialog->cmdOK());
    // value() gives an empty string when the message is missing, so the comparison fails cleanly
    // instead of stopping the program.
    QCOMPARE(m_desktop->messageTexts().value(0),
             QStringLiteral("确定作废这笔销售《红楼梦》(第 1 号销售,会员 张三),退款 21.25 元?"));
    // A void says so.
    QCOMPARE(m_desktop->messageTexts().value(1),
             QStringLiteral(
                 "作废成功！这笔销售已作废,退款 21.25 元。2 本书已放回库存(现有库存 7 本)。"));
    // The last column is 1 for a void, where an ordinary return writes 0. The two copies bring the
    // stock from 5 to 7.
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT 销售ID, 退货数量, 退款金额, 作废 FROM tblBookReturn")),
        QStringList{QStringLiteral("1|2|212500|1")});
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE 书籍名称 = '红楼梦'")),
             QVariant(qint64(7)));

    // Nothing is left of the line: the dialog does not open again.
    QTRY_VERIFY(!form->returnDialog());
    m_desktop->clear();
    QVERIFY(!openDialog(form));
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("这笔销售的 2 本书已经全部退回,不能再退货。")});
}

void tst_frmBookReturn::anotherClerksReturnShowsAndLimits()
{
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    // Meanwhile another copy of the program returns one of the two copies.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货原因) VALUES (2, 1, 85500, '别的店员')")));
    // Taken after the other clerk's return is in, so an equal snapshot later means that this
    // dialog added nothing.
    const QStringList before = everything();
    typeText(dialog->txtQuantity(), QStringLiteral("2"));
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("顾客不要了"));
    m_desktop->clear();
    click(dialog->cmdOK());
    // The dialog still believes that two copies are left, so 2 passes its own check and the
    // question comes as message 0. Only the recording sees that one is left, and its refusal is
    // message 1.
    QCOMPARE(m_desktop->messageTexts().value(1),
             QStringLiteral("退货数量大于可退数量(这笔销售还可退 1 本),本次退货失败！"));
    QCOMPARE(everything(), before);
    // After the refusal the dialog shows the new state, while the quantity typed stays for the
    // clerk to correct.
    QCOMPARE(dialog->lblLeft()->text(), QStringLiteral("已退 1 本,还可退 1 本"));
    QCOMPARE(dialog->txtQuantity()->text(), QStringLiteral("2"));
}

void tst_frmBookReturn::returnRightAfterASaleTakesThatSale()
{
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblMember (会员名称, 会员等级) VALUES ('王五', '普通')")));
    // The grid on an old sale of another member.
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    // Setting the text does not count as choosing, so each handler is called by hand, in the order
    // member, kind, book.
    form->usrMember()->setText(QStringLiteral("王五"));
    form->usrMember_Click();
    form->usrBookKind()->setText(QStringLiteral("小说"));
    form->usrBookKind_Click();
    form->UsrBookName()->setText(QStringLiteral("红楼梦"));
    form->UsrBookName_Click();
    form->quantityBox()->setText(QStringLiteral("1"));
    // Another counter sells in the meantime.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格) VALUES ('李四', "
                                      "'2024-01-03 00:00:00', '诗歌', '唐诗', 1, 85500)")));
    // The scripted answer to the question asked before the sale.
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().last(), QStringLiteral("交易成功！"));
    m_desktop->clear();
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    // The dialog takes the sale just made, not sale 2 that was chosen before and not the other
    // counter's sale 3.
    QCOMPARE(dialog->line().id, qint64(4));
    QCOMPARE(dialog->line().member, QStringLiteral("王五"));
    // The other counter's sale is in the grid too, below the new one.
    QCOMPARE(form->Dg()->model()->index(1, 0).data().toString(), QStringLiteral("3"));
}

void tst_frmBookReturn::gridMarksTheSalesTakenBack()
{
    frmBookSell *form = openOnSale(OldSale);
    QVERIFY(form);
    QVERIFY(form->returnMark(0).isEmpty());
    // Another counter takes back one copy of sale 2 and voids sale 1.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货原因, 作废) VALUES "
        "(2, 1, 85500, '装订错页', 0), (1, 2, 212500, '会员选错了', 1)")));
    // The grid renews its marks when its window becomes active again. A second window gives the
    // test something to switch to and back from.
    auto *other = new QWidget;
    QMdiSubWindow *window = m_host->area->addSubWindow(other);
    window->show();
    m_host->area->setActiveSubWindow(window);
    m_host->area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();
    // Row 0 is sale 2 with one of its two copies back, row 1 is sale 1, which was voided. A void
    // has its own wording but counts as taken back whole.
    QCOMPARE(form->returnMark(0), QStringLiteral("已退 1"));
    QVERIFY(!form->isTakenBackWhole(0));
    QCOMPARE(form->returnMark(1), QStringLiteral("已作废"));
    QVERIFY(form->isTakenBackWhole(1));
    // The rest of the copies of sale 2 come back: nothing is left of it.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, "
                                      "退货原因) VALUES (2, 1, 85500, '不要了')")));
    // Away and back once more, since the mark still shows what was read at the last activation.
    m_host->area->setActiveSubWindow(window);
    m_host->area->setActiveSubWindow(form->subWindow());
    QApplication::processEvents();
    // Two returns of one copy each add up to the quantity of 2, so the sale counts as whole
    // without being a void.
    QCOMPARE(form->returnMark(0), QStringLiteral("已全部退回"));
    // The quantity column shows the marks whole.
    const QAbstractItemView *grid = form->Dg();
    QVERIFY(form->Dg()->columnWidth(5) >= grid->sizeHintForColumn(5));
    // The seed's eight columns stay; the mark stands beside the quantity.
    QCOMPARE(form->Dg()->model()->columnCount(), 8);
}

void tst_frmBookReturn::listMarksTheMembersSalesTakenBack()
{
    // 张三 also bought 3 唐诗 (one came back) and 1 红楼梦 (it came back);
    // 李四's void is no sale of his.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookSell (会员名称, 卖书时间, 书籍类别, "
                                      "书籍名称, 书籍数量, 收入价格) VALUES "
                                      "('张三', '2024-01-03 00:00:00', '诗歌', '唐诗', 3, 256500), "
                                      "('张三', '2024-01-04 00:00:00', '小说', '红楼梦', 1, "
                                      "106250)")));
    // One of three copies for sale 3, the single copy of sale 4, and a void of sale 2, which
    // belongs to another member.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货原因, 作废) VALUES "
        "(3, 1, 85500, '装订错页', 0), (4, 1, 106250, '不要了', 0), (2, 2, 171000, '录错', 1)")));
    frmBookSell *form = openOnSale(TodaysSale);
    QVERIFY(form);
    frmBookReturn *dialog = openDialog(form);
    QVERIFY(dialog);
    QTableView *table = dialog->lstSales();
    // Through the base class again, for the size hint that QTableView keeps protected.
    const QAbstractItemView *list = table;
    QCOMPARE(list->model()->rowCount(), 3); // sales 4, 3 and 1
    // The list's own delegate is the object asked below, so the marks checked are those the list
    // paints with.
    QCOMPARE(list->itemDelegate(), dialog->marks());
    const ReturnMarks *marks = dialog->marks();
    // Newest first: row 0 is sale 4 with its only copy back, row 1 is sale 3 with one of three
    // back, row 2 is sale 1 with no return.
    QCOMPARE(marks->mark(0), QStringLiteral("已全部退回"));
    QVERIFY(marks->isTakenBackWhole(0));
    QCOMPARE(marks->mark(1), QStringLiteral("已退 1"));
    QVERIFY(!marks->isTakenBackWhole(1));
    QVERIFY(marks->mark(2).isEmpty());
    // The quantity column shows the marks whole.
    QVERIFY(table->columnWidth(4) >= list->sizeHintForColumn(4));
    // Sale 4 has the quantity 1 and the longest mark. The hint must exceed the bare width of that
    // text, which proves that the mark is counted in and some margin is left.
    QVERIFY(list->sizeHintForColumn(4) >
            list->fontMetrics().horizontalAdvance(QStringLiteral("1 (已全部退回)")));
    // Closes the dialog without recording anything, so it is not left open when the test ends.
    dialog->reject();
}

QTEST_MAIN(tst_frmBookReturn)
#include "tst_frmbookreturn.moc"
