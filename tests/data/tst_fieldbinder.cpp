#include "FieldBinder.h"
#include "FieldValue.h"
#include "RecordSet.h"
#include "TestDb.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

// The bound boxes of an editor: they show the current row after every move and
// put their edited text into the row before a save or a move.
class tst_FieldBinder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void boxesFollowEveryMove();
    void typedTextReachesTheTableOnTheNextMove();
    void untouchedBoxesWriteNothing();
    void textTheColumnCannotStoreFailsTheMove();
    void newRowShowsEmptyBoxesAndTakesItsId();
    void cancelShowsTheRowAsItWas();
    void checkBoxAndDatePicker();

private:
    std::unique_ptr<RecordSet> open(const QString &sql);
    std::unique_ptr<TestDb> m_db;
};

// The tests count on these rows having ID 1 and 2 in this order. The second book has no remark and
// the second note has no date, so a move to row 2 also shows how NULL is displayed.
void tst_FieldBinder::init()
{
    m_db = std::make_unique<TestDb>();
    QVERIFY(m_db->isValid());
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblBook (备注, 书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
        "('第一行\n第二行', '小说', '红楼梦', 3, 125000), (NULL, '诗歌', '唐诗', 10, 80000)")));
    QVERIFY(m_db->exec(QStringLiteral(
        "INSERT INTO tblMemberNote (会员名, 全部会员提醒, 提醒内容, 提醒日期) VALUES "
        "('张三', 1, '生日', '2024-03-05 00:00:00'), ('李四', 0, '续卡', NULL)")));
}

void tst_FieldBinder::cleanup()
{
    m_db.reset();
}

// Prints the reason and returns null when the query cannot be opened; callers check the result
// before they bind to it. The record set works on the connection of m_db and so must be gone
// before cleanup().
std::unique_ptr<RecordSet> tst_FieldBinder::open(const QString &sql)
{
    DbError error;
    auto rs = RecordSet::open(m_db->connection(), sql, {}, &error);
    if (!rs)
        qWarning() << error.message;
    return rs;
}

void tst_FieldBinder::boxesFollowEveryMove()
{
    auto rs = open(QStringLiteral(
        "select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit id, title, price;
    QPlainTextEdit remark;
    QVERIFY(binder.bind(&id, QStringLiteral("ID")));
    QVERIFY(binder.bind(&remark, QStringLiteral("备注")));
    QVERIFY(binder.bind(&title, QStringLiteral("书籍名称")));
    QVERIFY(binder.bind(&price, QStringLiteral("书籍单价")));
    QCOMPARE(id.text(), QStringLiteral("1"));
    QCOMPARE(remark.toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(price.text(), QStringLiteral("12.50")); // money with its two decimals
    QVERIFY(rs->moveNext());
    QCOMPARE(title.text(), QStringLiteral("唐诗"));
    QCOMPARE(remark.toPlainText(), QString());
    QCOMPARE(price.text(), QStringLiteral("8.00"));
    QVERIFY(rs->moveNext()); // after the last row: nothing to show
    QCOMPARE(title.text(), QString());
}

void tst_FieldBinder::typedTextReachesTheTableOnTheNextMove()
{
    auto rs =
        open(QStringLiteral("select ID,备注,书籍名称,书籍数量,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit title, count, price;
    QPlainTextEdit remark;
    binder.bind(&remark, QStringLiteral("备注"));
    binder.bind(&title, QStringLiteral("书籍名称"));
    binder.bind(&count, QStringLiteral("书籍数量"));
    binder.bind(&price, QStringLiteral("书籍单价"));
    title.setText(QStringLiteral("红楼梦(新版)"));
    count.setText(QStringLiteral("7"));
    price.setText(QStringLiteral("19.90"));
    remark.setPlainText(QStringLiteral("它's; -- \"引号\""));
    QVERIFY2(rs->moveNext(), qPrintable(rs->lastError().message));
    QCOMPARE(m_db->dump(QStringLiteral(
                 "SELECT 备注, 书籍名称, 书籍数量, 书籍单价 FROM tblBook WHERE ID=1")),
             QStringList{QStringLiteral("它's; -- \"引号\"|红楼梦(新版)|7|199000")});
    QVERIFY(rs->movePrevious());
    QCOMPARE(price.text(), QStringLiteral("19.90"));
}

// Row 2 has a NULL remark that shows as an empty box. Writing that back would turn NULL into empty
// text, so a box that was not edited must be left out.
void tst_FieldBinder::untouchedBoxesWriteNothing()
{
    auto rs = open(QStringLiteral("select ID,备注,书籍名称,书籍单价 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit id, title, price;
    QPlainTextEdit remark;
    binder.bind(&id, QStringLiteral("ID"));
    binder.bind(&remark, QStringLiteral("备注"));
    binder.bind(&title, QStringLiteral("书籍名称"));
    binder.bind(&price, QStringLiteral("书籍单价"));
    // Set up after binding, so it counts changes caused by the moves and by sync() alone.
    QSignalSpy changes(rs.get(), &RecordSet::willChangeRecord);
    // Goes to row 2, past the end and back to row 1, so that boxes are loaded and left in each of
    // these places.
    QVERIFY(rs->moveNext());
    QVERIFY(rs->moveNext());
    QVERIFY(rs->moveFirst());
    QVERIFY(binder.sync());
    QCOMPARE(changes.count(), 0);
    QVERIFY(!rs->hasPending());
}

// One text that does not fit holds back the whole row, including the boxes whose text is good.
void tst_FieldBinder::textTheColumnCannotStoreFailsTheMove()
{
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit title, count;
    binder.bind(&title, QStringLiteral("书籍名称"));
    binder.bind(&count, QStringLiteral("书籍数量"));
    QSignalSpy failures(&binder, &FieldBinder::syncFailed);
    title.setText(QStringLiteral("新名"));
    count.setText(QStringLiteral("三本"));
    QVERIFY(!rs->moveNext());
    QCOMPARE(rs->lastError().kind, DbError::BadValue);
    // The failure is told in three places: the return value of the move, the error of the record
    // set, and the signal and error of the binder.
    QCOMPARE(failures.count(), 1);
    QCOMPARE(binder.lastError().kind, DbError::BadValue);
    QCOMPARE(rs->absolutePosition(), 1);
    // Both boxes keep what was typed, so the user can correct one and does not have to type the
    // other again.
    QCOMPARE(title.text(), QStringLiteral("新名"));
    QCOMPARE(count.text(), QStringLiteral("三本"));
    // The new title was valid, yet it is not in the table, because the count beside it was
    // refused.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍名称 FROM tblBook WHERE ID=1")),
             QVariant(QStringLiteral("红楼梦")));
    // After the correction the same move goes through, with no reset of the error needed in
    // between.
    count.setText(QStringLiteral("4"));
    QVERIFY(rs->moveNext());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍数量 FROM tblBook WHERE ID=1")),
             QVariant(qint64(4)));
}

void tst_FieldBinder::newRowShowsEmptyBoxesAndTakesItsId()
{
    auto rs = open(QStringLiteral("select ID,书籍名称,书籍数量 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit id, title;
    binder.bind(&id, QStringLiteral("ID"));
    binder.bind(&title, QStringLiteral("书籍名称"));
    // Typed text belongs to the new row from here on; the ID box is empty because the number is
    // not known before the save.
    QVERIFY(rs->addNew());
    QCOMPARE(id.text(), QString());
    QCOMPARE(title.text(), QString());
    title.setText(QStringLiteral("宋词"));
    QVERIFY2(rs->update(), qPrintable(rs->lastError().message));
    // Two rows exist, so the new one gets 3, and the box takes it over without a move.
    QCOMPARE(id.text(), QStringLiteral("3"));
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT 书籍名称 FROM tblBook WHERE ID=3")),
             QVariant(QStringLiteral("宋词")));
}

void tst_FieldBinder::cancelShowsTheRowAsItWas()
{
    auto rs = open(QStringLiteral("select ID,书籍名称 from tblBook Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QLineEdit title;
    binder.bind(&title, QStringLiteral("书籍名称"));
    title.setText(QStringLiteral("改了"));
    // Puts the text into the row without saving it. This makes the row pending, so that
    // cancelUpdate() has a change to take back.
    QVERIFY(binder.sync());
    QVERIFY(rs->isCurrentPending());
    rs->cancelUpdate();
    // The box is loaded again from the row and does not keep the cancelled text.
    QCOMPARE(title.text(), QStringLiteral("红楼梦"));
}

void tst_FieldBinder::checkBoxAndDatePicker()
{
    auto rs = open(QStringLiteral(
        "select ID,会员名,全部会员提醒,提醒内容,提醒日期 from tblMemberNote Order by ID"));
    QVERIFY(rs);
    FieldBinder binder(rs.get());
    QCheckBox all;
    QDateEdit date;
    QLineEdit dateText;
    QVERIFY(binder.bind(&all, QStringLiteral("全部会员提醒")));
    QVERIFY(binder.bind(&date, QStringLiteral("提醒日期")));
    // The last argument names the property to bind. A second box on the same column is allowed,
    // and here it shows the text form of the date.
    QVERIFY(binder.bind(&dateText, QStringLiteral("提醒日期"), "text"));
    QVERIFY(all.isChecked());
    QCOMPARE(date.date(), QDate(2024, 3, 5));
    QCOMPARE(dateText.text(), DisplayText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
    all.setChecked(false);
    // Only the picker is edited. The text box on the same column still holds the old date and must
    // not write it over the new one.
    date.setDate(QDate(2024, 4, 1));
    QVERIFY(rs->moveNext());
    QCOMPARE(
        m_db->dump(QStringLiteral("SELECT 全部会员提醒, 提醒日期 FROM tblMemberNote WHERE ID=1")),
        QStringList{QStringLiteral("0|2024-04-01 00:00:00")});
    QVERIFY(!all.isChecked());
    // The missing date is checked on the text box, since a QDateEdit has no empty state to show.
    QCOMPARE(dateText.text(), QString());
}

// Widgets need a QApplication, which the main function for tests without a GUI does not create.
QTEST_MAIN(tst_FieldBinder)
#include "tst_fieldbinder.moc"
