#include "BasketList.h"
#include "EditorHost.h"
#include "MemberCard.h"
#include "RecordSet.h"
#include "ScanReader.h"
#include "frmBookReturn.h"
#include "frmBookSell.h"
#include "usrCombo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QWindow>

// Scans at the counter: on 售书 a book's code chooses the book with one copy
// (one more for the same book), a member's card the member, a code on two
// books asks which, an unknown code changes nothing; in the return dialog a
// book's code finds the member's sale of it.
class tst_SaleScan : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();

    void keysOfAScanChooseTheBook();
    void sameBookAgainAddsOne();
    void scannedSaleRecordsTheBook();
    void codeOnTwoBooksAsksWhich_data();
    void codeOnTwoBooksAsksWhich();
    void unknownCodeChangesNothing_data();
    void unknownCodeChangesNothing();
    void memberCard_data();
    void memberCard();
    void returnDialogFindsTheSaleOfTheCode();

private:
    frmBookSell *openSale();
    static void scan(QObject *screen, const QString &code);
    // Types keys into window as a scanner does, 3 ms apart.
    static void typeScan(QWindow *window, const QString &keys);
    // What the screen shows of the sale being entered.
    static QStringList entries(frmBookSell *form);
};

namespace {
// Two editions under one ISBN, and a book with a code of its own.
const QString TwoEditions = QStringLiteral("9787020002207");
const QString Poems = QStringLiteral("9787020090006");
constexpr qint64 Member = 1;
} // namespace

void tst_SaleScan::init()
{
    EditorTestCase::init();
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (ID, 书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "(1, '小说', '红楼梦', 5, 598000), (2, '旧书', '红楼梦(1982年版)', 2, "
                       "300000), (3, '诗歌', '唐诗', 10, 100000)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说'), "
                                      "('旧书'), ('诗歌')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) VALUES "
                                      "(1, ?, 0), (2, ?, 0), (3, ?, 0)"),
                       {TwoEditions, TwoEditions, Poems}));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES "
                                      "('金卡', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMember (ID, 会员名称, 会员等级, 会员单位) "
                                      "VALUES (1, '张三', '金卡', '少年宫'), (2, '李四', '金卡', "
                                      "'少年宫')")));
}

frmBookSell *tst_SaleScan::openSale()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (form)
        QApplication::processEvents();
    return form;
}

void tst_SaleScan::scan(QObject *screen, const QString &code)
{
    ScanReader *reader = screen->findChild<ScanReader *>();
    QVERIFY(reader);
    emit reader->scanned(code);
    QApplication::processEvents();
}

void tst_SaleScan::typeScan(QWindow *window, const QString &keys)
{
    static quint64 time = 5000;
    time += 1000;
    for (const QChar c : keys) {
        const int key = c == u'\r' ? int(Qt::Key_Return) : c.unicode();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, QString(c));
            event.setTimestamp(time++);
            QCoreApplication::sendEvent(window, &event);
        }
        time += 3;
    }
}

QStringList tst_SaleScan::entries(frmBookSell *form)
{
    return {form->usrMember()->text(), form->usrBookKind()->text(), form->UsrBookName()->text(),
            form->quantityBox()->text(), form->lblBookPer()->text()};
}

void tst_SaleScan::keysOfAScanChooseTheBook()
{
    frmBookSell *form = openSale();
    QVERIFY(form);
    // The scanner types into whatever has the focus: here the member box.
    focusOn(form->usrMember()->Combo1());
    QVERIFY(form->usrMember()->isAncestorOf(QApplication::focusWidget()));
    typeScan(m_host->main.windowHandle(), Poems + u'\r');
    QTRY_COMPARE(form->UsrBookName()->text(), QStringLiteral("唐诗"));
    QCOMPARE(entries(form), (QStringList{QString(), QStringLiteral("诗歌"), QStringLiteral("唐诗"),
                                         QStringLiteral("1"), QStringLiteral("单价:10.00")}));
    QCOMPARE(form->lblBookCount()->text(), QStringLiteral("库存数:10"));
    QCOMPARE(QApplication::focusWidget(), form->quantityBox());
    QCOMPARE(m_desktop->messageTexts(), QStringList());
}

void tst_SaleScan::sameBookAgainAddsOne()
{
    frmBookSell *form = openSale();
    QVERIFY(form);
    scan(form, Poems);
    scan(form, Poems);
    QCOMPARE(form->quantityBox()->text(), QStringLiteral("2"));
    // The ISBN-10 of the same book is the same book.
    scan(form, QStringLiteral("7-02-009000-1"));
    QCOMPARE(form->quantityBox()->text(), QStringLiteral("3"));
    QVERIFY(form->basket()->isEmpty());
    // Another book starts again at one copy, the one before goes into the basket.
    m_desktop->choices = {0};
    scan(form, TwoEditions);
    QCOMPARE(entries(form).mid(1, 3),
             (QStringList{QStringLiteral("小说"), QStringLiteral("红楼梦"), QStringLiteral("1")}));
    QCOMPARE(form->basket()->lineCount(), 1);
    QCOMPARE(form->basket()->line(0).book, QStringLiteral("唐诗"));
    QCOMPARE(form->basket()->line(0).quantity, 3);
    QCOMPARE(m_desktop->messageTexts(), QStringList());
}

void tst_SaleScan::scannedSaleRecordsTheBook()
{
    frmBookSell *form = openSale();
    QVERIFY(form);
    scan(form, MemberCardCode(Member));
    scan(form, Poems);
    scan(form, Poems);
    QCOMPARE(form->amountBox()->text(), QStringLiteral("17"));
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().last(), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->dump(QStringLiteral(
                 "SELECT 会员名称, 书籍类别, 书籍名称, 书籍数量, 收入价格 FROM tblBookSell")),
             QStringList{QStringLiteral("张三|诗歌|唐诗|2|170000")});
    // After the sale the same book starts again at one copy.
    scan(form, Poems);
    QCOMPARE(form->quantityBox()->text(), QStringLiteral("1"));

    // Books scanned one after the other are sold together.
    m_desktop->choices = {1};
    scan(form, TwoEditions);
    click(form->cmdSell());
    QCOMPARE(m_desktop->messageTexts().last(), QStringLiteral("交易成功！"));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量 FROM tblBookSell WHERE ID > 1 "
                                       "ORDER BY ID")),
             (QStringList{QStringLiteral("唐诗|1"), QStringLiteral("红楼梦(1982年版)|1")}));
}

void tst_SaleScan::codeOnTwoBooksAsksWhich_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("first") << 0
                           << QStringList{QString(), QStringLiteral("小说"),
                                          QStringLiteral("红楼梦"), QStringLiteral("1"),
                                          QStringLiteral("单价:59.80")};
    QTest::newRow("second") << 1
                            << QStringList{QString(), QStringLiteral("旧书"),
                                           QStringLiteral("红楼梦(1982年版)"), QStringLiteral("1"),
                                           QStringLiteral("单价:30.00")};
    // Cancel leaves the book scanned before.
    QTest::newRow("cancel") << -1
                            << QStringList{QString(), QStringLiteral("诗歌"),
                                           QStringLiteral("唐诗"), QStringLiteral("1"),
                                           QStringLiteral("单价:10.00")};
}

void tst_SaleScan::codeOnTwoBooksAsksWhich()
{
    QFETCH(int, choice);
    QFETCH(QStringList, shown);
    frmBookSell *form = openSale();
    QVERIFY(form);
    scan(form, Poems);
    m_desktop->clear();
    m_desktop->choices = {choice};
    scan(form, TwoEditions);
    QCOMPARE(m_desktop->prompts.size(), 1);
    const ScriptedDesktop::Prompt &asked = m_desktop->prompts.front();
    QCOMPARE(asked.kind, ScriptedDesktop::Prompt::Choice);
    QCOMPARE(asked.text, QStringLiteral("条码 9787020002207 在 2 本书籍上,请选择要卖的那一本:"));
    // Told apart by category, title, price and stock.
    QCOMPARE(asked.proposed, QStringLiteral("小说《红楼梦》  单价 59.80  库存 5\n"
                                            "旧书《红楼梦(1982年版)》  单价 30.00  库存 2"));
    QCOMPARE(entries(form), shown);
}

void tst_SaleScan::unknownCodeChangesNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("told");
    QTest::newRow("isbn_not_in_stock")
        << QStringLiteral("9787111111115") << QStringLiteral("库里没有条码为 9787111111115 的书籍");
    QTest::newRow("no_code_at_all")
        << QStringLiteral("12345678") << QStringLiteral("库里没有条码为 12345678 的书籍");
    QTest::newRow("card_of_no_member")
        << MemberCardCode(99) << QStringLiteral("没有会员卡条码为 2900000000995 的会员(会员号 99)");
}

void tst_SaleScan::unknownCodeChangesNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, told);
    frmBookSell *form = openSale();
    QVERIFY(form);
    scan(form, MemberCardCode(Member));
    scan(form, Poems);
    const QStringList before = entries(form);
    const QString rate = form->lblUser()->text();
    m_desktop->clear();
    scan(form, code);
    QCOMPARE(m_desktop->messageTexts(), QStringList{told});
    QCOMPARE(entries(form), before);
    QCOMPARE(form->lblUser()->text(), rate);
}

void tst_SaleScan::memberCard_data()
{
    QTest::addColumn<qint64>("member");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << qint64(1) << QStringLiteral("张三");
    QTest::newRow("second") << qint64(2) << QStringLiteral("李四");
}

void tst_SaleScan::memberCard()
{
    QFETCH(qint64, member);
    QFETCH(QString, name);
    frmBookSell *form = openSale();
    QVERIFY(form);
    const QString code = MemberCardCode(member);
    QCOMPARE(code.size(), 13);
    QVERIFY(code.startsWith(QStringLiteral("29")));
    scan(form, code);
    QCOMPARE(form->usrMember()->text(), name);
    QCOMPARE(form->lblUser()->text(), QStringLiteral("会员类型:[金卡] 折率:85%"));
    QCOMPARE(m_desktop->messageTexts(), QStringList());
}

void tst_SaleScan::returnDialogFindsTheSaleOfTheCode()
{
    // 张三: sale 1 of 红楼梦, sales 2 and 3 of 唐诗 (3 returned whole); 李四's sale 4 of 唐诗.
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookSell (ID, 会员名称, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格) "
        "VALUES (1, '张三', '2026-12-01 10:00:00', '小说', '红楼梦', 2, 1016600), "
        "(2, '张三', '2026-12-02 10:00:00', '诗歌', '唐诗', 3, 255000), "
        "(3, '张三', '2026-12-03 10:00:00', '诗歌', '唐诗', 1, 85000), "
        "(4, '李四', '2026-12-04 10:00:00', '诗歌', '唐诗', 1, 85000)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBookReturn (销售ID, 退货数量, 退款金额, 退货时间, 退货原因, 作废) VALUES "
        "(3, 1, 85000, '2026-12-04 10:00:00', '破损', 0)")));
    frmBookSell *form = openSale();
    QVERIFY(form);
    // Newest first: sale 1 is the last row.
    QTableView *grid = form->Dg();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(3, 1)).center());
    QCOMPARE(form->adoPrimaryRS()->value(QStringLiteral("ID")).toLongLong(), qint64(1));
    click(form->cmdReturn());
    frmBookReturn *dialog = form->returnDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // The member's three sales, the one opened on chosen.
    QCOMPARE(dialog->lstSales()->model()->rowCount(), 3);
    QCOMPARE(dialog->lstSales()->currentIndex().row(), 2);
    QCOMPARE(dialog->line().id, qint64(1));

    // 唐诗: the latest sale of it with copies left, one copy. The scanner
    // types into the dialog's quantity box, which gets no digit of it.
    typeScan(dialog->windowHandle(), Poems);
    QTRY_COMPARE(dialog->line().id, qint64(2));
    QCOMPARE(dialog->lstSales()->currentIndex().row(), 1);
    QCOMPARE(dialog->txtQuantity()->text(), QStringLiteral("1"));
    QCOMPARE(dialog->lblLeft()->text(), QStringLiteral("已退 0 本,还可退 3 本"));
    // The same book again: one copy more.
    scan(dialog, Poems);
    QCOMPARE(dialog->txtQuantity()->text(), QStringLiteral("2"));
    QCOMPARE(m_desktop->messageTexts(), QStringList());

    // A code on two books: the one the member bought, without asking.
    scan(dialog, TwoEditions);
    QCOMPARE(dialog->line().id, qint64(1));
    QCOMPARE(m_desktop->prompts.size(), 0);

    // A book the member did not buy changes nothing.
    scan(dialog, QStringLiteral("9787111111115"));
    QCOMPARE(m_desktop->messageTexts(),
             QStringList{QStringLiteral("会员“张三”没有买过条码为 9787111111115 的书籍")});
    QCOMPARE(dialog->line().id, qint64(1));

    // The return goes to the sale found.
    scan(dialog, Poems);
    click(dialog->txtReason());
    typeText(dialog->txtReason(), QStringLiteral("重复购买"));
    click(dialog->cmdOK());
    QTRY_VERIFY(!form->returnDialog());
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 销售ID, 退货数量 FROM tblBookReturn ORDER BY ID")),
             (QStringList{QStringLiteral("3|1"), QStringLiteral("2|1")}));
}

QTEST_MAIN(tst_SaleScan)
#include "tst_salescan.moc"
