#include "CounterLink.h"
#include "EditorHost.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "SaleCommit.h"
#include "ServerProxy.h"
#include "Settings.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"
#include "frmMember.h"

#include <QLabel>
#include <QStatusBar>
#include <QTableView>

// The sale screen of a server shop's counter when the server goes away: a
// sale whose commit finds the server gone is kept at the counter and sent
// once the server is back, exactly once; offline, the screen sells from the
// local copy. Only against a server, reached through a proxy the test breaks.
class tst_OfflineSale : public EditorTestCase
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saleLostAtTheServerIsKeptAndSentOnce_data();
    void saleLostAtTheServerIsKeptAndSentOnce();
    void offlineScreenSellsFromTheCopy();
    void newMemberWaitsForTheServer();

private:
    frmBookSell *openForm();
    // The member and book chosen, the quantity typed, 售书 and 是.
    void sell(frmBookSell *form, const QString &quantity);
    QList<Outbox::Item> outbox();

    std::unique_ptr<ServerProxy> m_proxy;
};

void tst_OfflineSale::init()
{
    if (TestDb::serverConnection().isEmpty())
        QSKIP("a counter of a server shop (VELLOMAR_TEST_SERVER is not set)");
    EditorTestCase::init();
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("店员甲")));
    setChildWindowArea(m_host->area);
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 5, 125000)")));
    m_proxy = std::make_unique<ServerProxy>(ServerProxy::serverSocket(TestDb::serverConnection()));
    WriteIni(QStringLiteral("ServerTimeout"), QStringLiteral("1"));
    SetCurrentDb(std::make_unique<clsCurrentDb>(m_proxy->target(m_db->target())));
    QVERIFY_DB(CurrentDb().isOpen(), CurrentDb().lastError());
    DbError error;
    QVERIFY_DB(LocalCopy::refresh(*CurrentDb().connection(),
                                  CounterLink::instance().localCopyPath(), &error),
               error);
}

void tst_OfflineSale::cleanup()
{
    m_host.reset();
    CounterLink::instance().reset();
    m_proxy.reset();
    EditorTestCase::cleanup();
}

frmBookSell *tst_OfflineSale::openForm()
{
    frmBookSell *form = m_host->open(new frmBookSell);
    if (form)
        QApplication::processEvents();
    return form;
}

void tst_OfflineSale::sell(frmBookSell *form, const QString &quantity)
{
    chooseWithArrows(form->usrMember(), QStringLiteral("张三"));
    chooseWithArrows(form->usrBookKind(), QStringLiteral("小说"));
    chooseWithArrows(form->UsrBookName(), QStringLiteral("红楼梦"));
    click(form->quantityBox());
    typeText(form->quantityBox(), quantity);
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
}

QList<Outbox::Item> tst_OfflineSale::outbox()
{
    DbError error;
    std::unique_ptr<Outbox> box = Outbox::open(CounterLink::instance().outboxPath(), &error);
    QList<Outbox::Item> items;
    if (!box || !box->items(&items, &error, false))
        qWarning("%s", qPrintable(error.message));
    return items;
}

void tst_OfflineSale::saleLostAtTheServerIsKeptAndSentOnce_data()
{
    QTest::addColumn<bool>("serverKeptIt");
    QTest::newRow("the server did not keep it") << false;
    // The answer of the commit lost, the sale kept by the server all the same.
    QTest::newRow("the server kept it") << true;
}

void tst_OfflineSale::saleLostAtTheServerIsKeptAndSentOnce()
{
    QFETCH(bool, serverKeptIt);
    frmBookSell *form = openForm();
    QVERIFY(form);
    CounterLink &link = CounterLink::instance();
    QVERIFY(!link.isOffline());
    m_proxy->refuse();
    sell(form, QStringLiteral("2"));
    // The clerk hears that the sale is made; the status bar says where it waits.
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QCOMPARE(m_desktop->messageTexts().size(), 2);
    QVERIFY(link.isOffline());
    QVERIFY2(form->lblLastSale()->text().endsWith(QStringLiteral("(离线保存,待上传)")),
             qPrintable(form->lblLastSale()->text()));
    const QList<Outbox::Item> kept = outbox();
    QCOMPARE(kept.size(), 1);
    const BasketEntry sent = kept[0].entry;
    QCOMPARE(sent.lines.value(0).quantity, 2);
    QCOMPARE(sent.lines.value(0).soldAmount, Currency::fromUnits(212500));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblBookSell")).toLongLong(), 0);
    // The grid lists the copy's sale.
    QCOMPARE(form->Dg()->model()->rowCount(), 1);
    QCOMPARE(form->Dg()->model()->index(0, 4).data().toString(), QStringLiteral("红楼梦"));

    if (serverKeptIt) {
        clsCurrentDb server(m_db->target());
        BasketEntry first = sent;
        first.sent = false;
        QCOMPARE(CommitBasket(server, first).status, BasketOutcome::Recorded);
    }
    m_proxy->restore();
    link.setIntervals(100, 60000);
    link.startWatching();
    QTRY_VERIFY_WITH_TIMEOUT(!link.isOffline(), 15000);
    QCOMPARE(outbox().size(), 0);
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity")),
             QStringList{sent.identity});
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 收入价格 FROM tblBookSell")),
             QStringList{QStringLiteral("红楼梦|2|212500")});
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")).toLongLong(), 3);
    // Back on the server, the grid lists the server's sale, which is sent.
    QVERIFY2(form->lblLastSale()->text().endsWith(QStringLiteral("(离线保存,已上传)")),
             qPrintable(form->lblLastSale()->text()));
    QCOMPARE(form->Dg()->model()->rowCount(), 1);
    QCOMPARE(form->Dg()->model()->index(0, 0).data().toLongLong(),
             m_db->scalar(QStringLiteral("SELECT ID FROM tblBookSell")).toLongLong());
}

void tst_OfflineSale::offlineScreenSellsFromTheCopy()
{
    CounterLink &link = CounterLink::instance();
    QVERIFY(link.goOffline(DbError{DbError::Unreachable, QStringLiteral("gone")}));
    frmBookSell *form = openForm();
    QVERIFY(form);
    sell(form, QStringLiteral("4"));
    QCOMPARE(m_desktop->messageTexts().value(1), QStringLiteral("交易成功！"));
    QCOMPARE(outbox().size(), 1);
    // The screen remembers the stock of 5 it read; the copy holds 1 now and refuses.
    click(form->quantityBox());
    typeText(form->quantityBox(), QStringLiteral("2"));
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdSell());
    QVERIFY2(m_desktop->messageTexts().value(1).contains(QStringLiteral("现有库存 1 本")),
             qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(outbox().size(), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook")).toLongLong(), 5);
}

void tst_OfflineSale::newMemberWaitsForTheServer()
{
    // A name not in the member list offers the member editor, whose data is
    // the server's: offline it waits, as its menu does, and the name stays.
    QVERIFY(
        CounterLink::instance().goOffline(DbError{DbError::Unreachable, QStringLiteral("gone")}));
    frmBookSell *form = openForm();
    QVERIFY(form);
    click(form->usrMember()->Combo1());
    typeText(QApplication::focusWidget(), QStringLiteral("新会员"));
    m_desktop->clear();
    m_desktop->answers = {Desktop::Yes};
    click(form->quantityBox());
    QApplication::processEvents();
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{QStringLiteral("输入数据不数据库中不存在 是否要加入?"), OfflineText()}));
    QVERIFY(!findChildForm(m_host->area, frmMember::staticMetaObject));
    QCOMPARE(form->usrMember()->text(), QStringLiteral("新会员"));
}

QTEST_MAIN(tst_OfflineSale)
#include "tst_offlinesale.moc"
