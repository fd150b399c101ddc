/*
 * Drives the set-aside sales form against an outbox file and a test database that plays the
 * server. init() sells one basket offline, deletes one of its books on the server and replays the
 * outbox, so a test starts with one set-aside basket and nothing recorded. The tests open the
 * form, pick the basket and press a button, with the answers to the message boxes queued
 * beforehand in the scripted desktop. The result is read back past the form: sales, receipts and
 * identities from the server, the set-aside count from the outbox file, the trail from tblAudit.
 */
#include "CounterLink.h"
#include "LocalCopy.h"
#include "Outbox.h"
#include "SaleAmount.h"
#include "ScriptedDesktop.h"
#include "Settings.h"
#include "StockLedger.h"
#include "TestDb.h"
#include "clsCurrentDb.h"
#include "frmSetAsideSales.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// 未接受的离线销售: a basket sold at the counter while the server was away,
// which the server refused when it was sent because its book had been deleted
// there meanwhile. The administrator sees it with the server's reason, sends
// it again once the book is back, or gives it up with a record of what the
// member paid.
class tst_SetAsideSales : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listShowsTheRefusedBasketWithTheReason();
    void resendRecordsItOnceTheBookIsBack();
    void voidRemovesItAndLeavesTheTrail();
    void refusedActionsChangeNothing_data();
    void refusedActionsChangeNothing();

private:
    void openForm(const QString &outboxPath);
    void choose(int basket);
    void click(QPushButton *button);
    // What the server holds of the basket: its sales, receipts and identity.
    QStringList onServer();
    qint64 setAsideInOutbox(const QString &path);

    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QTemporaryDir> m_counter; // the program folder: Outbox.db
    // A second connection to the database of m_db, used by the form and the replay. m_db itself
    // stands for whatever else happens on the server and reads the results.
    std::unique_ptr<clsCurrentDb> m_server;
    std::unique_ptr<frmSetAsideSales> m_form;
    QString m_outbox;
    // The identity the outbox gave the basket in init(); it turns up again on the server after a
    // resend and in the audit row after a void.
    QString m_identity;
};

namespace {
// Currency counts in units of 1/10000, so 8500 is a rate of 0.85 and 125000 a price of 12.50. The
// basket costs 2 × 12.50 × 0.85 = 21.25 plus 9.99 × 0.85 = 8.4915, together 29.7415, the figures
// the tests look for.
const Currency Rate = Currency::fromUnits(8500);
const QHash<QString, Currency> Prices = {{QStringLiteral("红楼梦"), Currency::fromUnits(125000)},
                                         {QStringLiteral("水浒传"), Currency::fromUnits(99900)}};
// The book returns as a new row with the same category and name, which is what a basket line
// carries.
const QString PutBack = QStringLiteral(
    "INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES ('小说', '水浒传', 3, "
    "99900)");
} // namespace

void tst_SetAsideSales::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_counter = std::make_unique<QTemporaryDir>();
    // The program folder has to point at the temporary one before the outbox path is asked for, or
    // m_outbox would not lie in it.
    SetAppFolderForTesting(m_counter->path() + u'/');
    CounterLink::instance().reset();
    m_outbox = CounterLink::instance().outboxPath();
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->signIn(QStringLiteral("1"), QString(), QStringLiteral("admin")));
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('普通', 8500)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMember (会员名称, 会员等级, 会员单位) VALUES ('张三', '普通', '一中')")));
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '红楼梦', 500, 125000), "
                                  "('小说', '水浒传', 3, 99900)")));
    DbError error;
    QVERIFY_DB(StockLedger::RecordStocks(m_db->connection(), StockLedger::Kind::Opening, 0,
                                         QString(), &error),
               error);
    m_server = std::make_unique<clsCurrentDb>(m_db->target());
    QVERIFY_DB(m_server->isOpen(), m_server->lastError());

    // Sold offline: two 红楼梦 and a 水浒传 to 张三, paid in cash.
    std::unique_ptr<Outbox> outbox = Outbox::open(m_outbox, &error);
    QVERIFY_DB(outbox, error);
    BasketEntry entry;
    entry.member = QStringLiteral("张三");
    entry.date = QDate(2027, 1, 2);
    entry.time = QTime(9, 30, 0);
    entry.user = QStringLiteral("clerk");
    entry.payment = {QStringLiteral("现金"), Currency::fromInteger(50)};
    BasketOutcome sold;
    sold.rate = Rate;
    // Entry and outcome get their lines in the same order, which pairs a book with its price and
    // amount.
    for (const auto &[book, quantity] : QList<std::pair<QString, int>>{
             {QStringLiteral("红楼梦"), 2}, {QStringLiteral("水浒传"), 1}}) {
        entry.lines << BasketLine{QStringLiteral("小说"), book, quantity, QString(), std::nullopt};
        sold.lines << BasketOutcome::Line{Prices[book], 0,
                                          *SaleAmount(quantity, Prices[book], Rate), 0};
    }
    QVERIFY_DB(outbox->add(entry, sold, &m_identity, &error), error);
    // Meanwhile on the server 水浒传 was deleted: the replay sets the basket aside.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblStockMove WHERE 书籍ID IN (SELECT ID FROM "
                                      "tblBook WHERE 书籍名称 = '水浒传')")));
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblBook WHERE 书籍名称 = '水浒传'")));
    // A refused basket does not make the replay incomplete: complete() holds while setAside counts
    // it. The empty onServer() shows that a basket is refused as a whole, since 红楼梦 is still in
    // stock and yet has no sale.
    const ReplayOutcome out = ReplayOutbox(*outbox, *m_server);
    QVERIFY_DB(out.complete(), out.error);
    QCOMPARE(out.setAside, 1);
    QCOMPARE(onServer(), QStringList());
}

// The form goes first because it was given a raw pointer to m_server. The databases are closed
// before the temporary folder is removed, and the scripted desktop outlives whatever might still
// raise a box.
void tst_SetAsideSales::cleanup()
{
    m_form.reset();
    CounterLink::instance().reset();
    m_server.reset();
    m_db.reset();
    SetAppFolderForTesting(QString());
    m_counter.reset();
    m_desktop.reset();
}

// Given QString(), the form works on the counter's own outbox; another path makes it work on that
// file. The wait for exposure makes sure that the clicks that follow reach a window that is laid
// out.
void tst_SetAsideSales::openForm(const QString &outboxPath)
{
    m_form = std::make_unique<frmSetAsideSales>(m_server.get(), outboxPath);
    m_form->resize(1000, 400);
    m_form->show();
    m_form->Form_Load();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Chooses the basket at the given top-level row, counted from 0. The last check proves that the
// click landed on the line and not on the basket row, so the form has to find the basket from its
// child.
void tst_SetAsideSales::choose(int basket)
{
    QTreeWidget *list = m_form->lvw();
    QTreeWidgetItem *row = list->topLevelItem(basket);
    QVERIFY(row);
    // A click on one of its lines chooses the basket too.
    const QRect line = list->visualItemRect(row->child(0));
    // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not
    // to the tree.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line.center());
    QCOMPARE(list->currentItem(), row->child(0));
}

// The message boxes are answered from m_desktop->answers while the click is being handled, so the
// answers have to be queued before this call.
void tst_SetAsideSales::click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// A row comes back as its columns joined by a bar; nothing recorded gives an empty list. Amounts
// are in stored units, so 21.25 appears as 212500.
QStringList tst_SetAsideSales::onServer()
{
    return m_db->dump(QStringLiteral("SELECT 书籍名称, 书籍数量, 收入价格, 卖书时间, 会员名称, "
                                     "CurrentUser FROM tblBookSell ORDER BY ID")) +
           m_db->dump(QStringLiteral("SELECT 合计金额, 付款方式, 实收金额 FROM tblReceipt")) +
           m_db->dump(QStringLiteral("SELECT 交易标识 FROM tblBasketIdentity"));
}

// Opens the file itself instead of asking the form, and so sees what was really written. If the
// file cannot be opened, waiting keeps its -1 and the result is -1 as well, which no test accepts.
qint64 tst_SetAsideSales::setAsideInOutbox(const QString &path)
{
    DbError error;
    std::unique_ptr<Outbox> outbox = Outbox::open(path, &error);
    qint64 waiting = -1, setAside = -1;
    if (!outbox || !outbox->waiting(&waiting, &error, &setAside))
        qWarning("%s", qPrintable(error.message));
    return waiting == 0 ? setAside : -1; // -1: something waits that should not
}

void tst_SetAsideSales::listShowsTheRefusedBasketWithTheReason()
{
    // A basket that only waits for the server is none of the administrator's business.
    {
        DbError error;
        std::unique_ptr<Outbox> outbox = Outbox::open(m_outbox, &error);
        QVERIFY_DB(outbox, error);
        // Added after the replay and not sent, so it stays waiting. Were it listed, there would be
        // two rows and a total of 29.7415 + 10.625 = 40.3665.
        BasketEntry waiting;
        waiting.member = QStringLiteral("张三");
        waiting.date = QDate(2027, 1, 2);
        waiting.user = QStringLiteral("clerk");
        waiting.lines << BasketLine{QStringLiteral("小说"), QStringLiteral("红楼梦"), 1, QString(),
                                    std::nullopt};
        BasketOutcome sold;
        sold.rate = Rate;
        sold.lines << BasketOutcome::Line{Prices[QStringLiteral("红楼梦")], 0,
                                          Currency::parse(u"10.625").value(), 0};
        QVERIFY_DB(outbox->add(waiting, sold, nullptr, &error), error);
    }
    openForm(QString());
    QTreeWidget *list = m_form->lvw();
    QCOMPARE(list->topLevelItemCount(), 1);
    const QTreeWidgetItem *basket = list->topLevelItem(0);
    QStringList cells;
    for (int c = 0; c < list->columnCount(); ++c)
        cells << basket->text(c);
    // Column 3 counts the different books and column 4 the copies: 2 titles, 2 + 1 = 3 copies. The
    // reason in column 7 is checked by itself, for the name of the missing book only.
    QCOMPARE(cells.mid(0, 7), QStringList({"2027-01-02 09:30:00", "clerk", "张三", "2 种", "3",
                                           "29.7415", "现金,实收 50.00"}));
    QVERIFY2(cells[7].contains(QStringLiteral("水浒传")), qPrintable(cells[7]));
    QCOMPARE(basket->childCount(), 2);
    QCOMPARE(basket->child(0)->text(3), QStringLiteral("小说/红楼梦"));
    QCOMPARE(basket->child(0)->text(4), QStringLiteral("2"));
    QCOMPARE(basket->child(0)->text(5), QStringLiteral("21.25"));
    QCOMPARE(basket->child(1)->text(3), QStringLiteral("小说/水浒传"));
    QCOMPARE(basket->child(1)->text(5), QStringLiteral("8.4915"));
    QCOMPARE(m_form->lblTotals()->text(),
             QStringLiteral("共 1 笔服务器未接受的离线销售,合计 29.7415 元"));
    QCOMPARE(m_desktop->prompts.size(), 0);
}

void tst_SetAsideSales::resendRecordsItOnceTheBookIsBack()
{
    openForm(QString());
    // Makes CounterLink count the set-aside sales again. The test does not call it after the
    // resend, so the 0 expected later has to come from the form's own action.
    CounterLink::instance().outboxChanged();
    QCOMPARE(CounterLink::instance().setAsideSales(), 1);

    // Before the book is back the server still refuses it: it stays, with the reason.
    choose(0);
    m_desktop->answers = {Desktop::Yes};
    click(m_form->cmdResend());
    QStringList told = m_desktop->messageTexts();
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[0].contains(QStringLiteral("29.7415")), qPrintable(told[0]));
    QVERIFY2(told[1].startsWith(QStringLiteral("服务器仍然没有接受这笔销售")) &&
                 told[1].contains(QStringLiteral("水浒传")),
             qPrintable(told[1]));
    QCOMPARE(onServer(), QStringList());
    QCOMPARE(setAsideInOutbox(m_outbox), 1);
    QCOMPARE(m_form->lvw()->topLevelItemCount(), 1);

    // The outbox as it was, on another counter (or restored after a kill).
    const QString copy = m_counter->filePath(QStringLiteral("copy.db"));
    // Copied while the basket is still set aside in it, so that it can later offer a basket the
    // server already has.
    QVERIFY(QFile::copy(m_outbox, copy));

    QVERIFY(m_db->exec(PutBack));
    // Cleared so that told holds the two boxes of this resend alone: the question, then the
    // result.
    m_desktop->prompts.clear();
    choose(0);
    m_desktop->answers = {Desktop::Yes};
    click(m_form->cmdResend());
    told = m_desktop->messageTexts();
    QCOMPARE(told.size(), 2);
    QCOMPARE(told[1], QStringLiteral("这笔销售已记录到服务器。"));
    // The sale keeps the time and the clerk of the offline sale, not those of the resend by admin,
    // and the amounts worked out at the counter.
    const QStringList recorded = {QStringLiteral("红楼梦|2|212500|2027-01-02 09:30:00|张三|clerk"),
                                  QStringLiteral("水浒传|1|84915|2027-01-02 09:30:00|张三|clerk"),
                                  QStringLiteral("297415|现金|500000"), m_identity};
    QCOMPARE(onServer(), recorded);
    QCOMPARE(setAsideInOutbox(m_outbox), 0);
    QCOMPARE(m_form->lvw()->topLevelItemCount(), 0);
    QCOMPARE(CounterLink::instance().setAsideSales(), 0);

    // The same basket sent again from the copy: found by its identity, not doubled.
    openForm(copy);
    choose(0);
    m_desktop->prompts.clear();
    m_desktop->answers = {Desktop::Yes};
    click(m_form->cmdResend());
    told = m_desktop->messageTexts();
    QCOMPARE(told.size(), 2);
    QVERIFY2(told[1].startsWith(QStringLiteral("服务器上已经有这笔销售")), qPrintable(told[1]));
    // The second sending adds no row on the server, yet the copy drops its basket too, since the
    // sale is known to be there.
    QCOMPARE(onServer(), recorded);
    QCOMPARE(setAsideInOutbox(copy), 0);
}

void tst_SetAsideSales::voidRemovesItAndLeavesTheTrail()
{
    openForm(QString());
    CounterLink::instance().outboxChanged();
    choose(0);
    // No keeps it: nothing written anywhere.
    m_desktop->answers = {Desktop::No};
    click(m_form->cmdVoid());
    QCOMPARE(m_desktop->prompts.size(), 1);
    const ScriptedDesktop::Prompt asked = m_desktop->prompts[0];
    QVERIFY2(asked.text.startsWith(QStringLiteral("作废 2027-01-02 09:30:00 卖给“张三”的这笔 "
                                                  "29.7415 元的销售?")),
             qPrintable(asked.text));
    // The second button is the default, so pressing Enter without reading keeps the basket.
    QVERIFY(asked.code & Desktop::DefaultButton2);
    QCOMPARE(setAsideInOutbox(m_outbox), 1);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblAudit")).toInt(), 0);

    m_desktop->prompts.clear();
    m_desktop->answers = {Desktop::Yes};
    click(m_form->cmdVoid());
    QCOMPARE(m_desktop->messageTexts().value(1),
             QStringLiteral("这笔销售已作废,内容已记入操作记录。"));
    QCOMPARE(setAsideInOutbox(m_outbox), 0);
    QCOMPARE(m_form->lvw()->topLevelItemCount(), 0);
    QCOMPARE(CounterLink::instance().setAsideSales(), 0);
    QCOMPARE(onServer(), QStringList());
    // The trail keeps everything the member paid for, by whom it was given up.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 操作用户, 操作, 表名, 记录名称 FROM tblAudit")),
             QStringList{QStringLiteral("admin|删除|tblOutbox|张三")});
    // 修改前 holds the removed basket as a JSON object. It is searched for the parts a person would
    // read, then parsed.
    const QString kept = m_db->scalar(QStringLiteral("SELECT 修改前 FROM tblAudit")).toString();
    for (const QString &part :
         {m_identity, QStringLiteral("2027-01-02 09:30:00"), QStringLiteral("clerk"),
          QStringLiteral("小说/红楼梦 ×2 单价12.50 金额21.25"),
          QStringLiteral("小说/水浒传 ×1 单价9.99 金额8.4915"), QStringLiteral("29.7415"),
          QStringLiteral("现金"), QStringLiteral("50"), QStringLiteral("水浒传")})
        QVERIFY2(kept.contains(part), qPrintable(part + QStringLiteral(" missing in ") + kept));
    // Its whole content as the outbox kept it, exact.
    const QJsonObject before = QJsonDocument::fromJson(kept.toUtf8()).object();
    BasketEntry back;
    // 内容 is the outbox's own text form, so the basket can be rebuilt from the audit row alone,
    // with its identity and a total that lost no decimals.
    QVERIFY(Outbox::fromText(before.value(QStringLiteral("内容")).toString().toUtf8(), &back));
    QCOMPARE(back.identity, m_identity);
    QCOMPARE(BasketTotal(back), Currency::parse(u"29.7415"));
}

void tst_SetAsideSales::refusedActionsChangeNothing_data()
{
    QTest::addColumn<bool>("resend");
    QTest::addColumn<bool>("offline"); // else a clerk
    QTest::addColumn<QString>("told");
    const QString refused = QStringLiteral("您没有权限完成此操作!");
    QTest::newRow("clerk 重新发送") << true << false << refused;
    QTest::newRow("clerk 作废") << false << false << refused;
    QTest::newRow("offline 重新发送") << true << true << OfflineText();
    QTest::newRow("offline 作废") << false << true << OfflineText();
}

void tst_SetAsideSales::refusedActionsChangeNothing()
{
    QFETCH(bool, resend);
    QFETCH(bool, offline);
    QFETCH(QString, told);
    QVERIFY(m_db->exec(PutBack)); // a resend would be recorded
    // The form opens while admin is signed in and the server is reachable. The ground for refusal
    // arises only afterwards, so rights and connection have to be checked at the click.
    openForm(QString());
    if (offline) {
        // The counter on its local copy: the server is out of reach.
        const QString copy = m_counter->filePath(QStringLiteral("LocalCopy.db"));
        DbError error;
        QVERIFY_DB(LocalCopy::refresh(m_db->connection(), copy, &error), error);
        // Only m_server moves to the copy; m_db stays on the real database, so onServer() still
        // reads the server. admin stays signed in, which leaves being offline as the only ground.
        QVERIFY_DB(m_server->switchToCopy(copy, &error), error);
    } else {
        // Demoted since the screen opened: every box but no 100.
        QVERIFY(m_db->signIn(QStringLiteral("2"), QStringLiteral(";1;2;4;5;6"),
                             QStringLiteral("admin")));
    }
    choose(0);
    // Yes is queued although no question should come: an action that asked instead of refusing
    // would be carried out and change the counts below.
    m_desktop->answers = {Desktop::Yes};
    click(resend ? m_form->cmdResend() : m_form->cmdVoid());
    const QStringList messages = m_desktop->messageTexts();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(told), qPrintable(messages[0]));
    QCOMPARE(setAsideInOutbox(m_outbox), 1);
    QCOMPARE(onServer(), QStringList());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblAudit")).toInt(), 0);
}

QTEST_MAIN(tst_SetAsideSales)
#include "tst_setasidesales.moc"
