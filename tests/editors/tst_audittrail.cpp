/*
 * Drives the step, book and category editors by clicks and typed text, then reads tblAudit and the
 * edited tables straight from the database to see what each save left. The base class gives every
 * test function a new database, so record IDs start at 1 and the expected rows can name them. An
 * answer to a question has to be set before the click that asks it, while messages are read from
 * m_desktop afterwards. The purge test opens no editor and calls AuditTrail directly with a fixed
 * time.
 */
#include "AuditTrail.h"
#include "EditorHost.h"
#include "Settings.h"
#include "frmBook.h"
#include "frmBookKind.h"
#include "frmStep.h"

#include <QJsonDocument>
#include <QJsonObject>

// The trail of changes that the editors leave: what a record holds for a row
// added, changed and deleted, and that a save refused or rolled back leaves
// none (and a trail that cannot be written refuses the save).
class tst_AuditTrail : public EditorTestCase
{
    Q_OBJECT

private slots:
    void addEditDeleteLeaveTheirRecords();
    // Qt Test pairs this with the function of the same name without _data and runs that one once
    // per row, with init() and cleanup() around each run.
    void refusedSaveLeavesNoRecord_data();
    void refusedSaveLeavesNoRecord();
    void purgeKeepsTheMonthsSet();
    void reorderLevelsAreSavedWithTheirRow();
};

namespace {

// The before and after columns hold JSON text. A null or unreadable value gives an empty object,
// so null itself has to be checked on the raw scalar.
QJsonObject values(const QVariant &stored)
{
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object();
}

} // namespace

// Takes one row through add, change, an unchanged save and delete, and expects three records: the
// unchanged save must not show up between the second and the third.
void tst_AuditTrail::addEditDeleteLeaveTheirRecords()
{
    frmStep *form = m_host->open(new frmStep);
    QVERIFY(form);
    click(form->cmdAdd());
    typeInto(form->nameBox(), QStringLiteral("金卡"));
    typeInto(form->rateBox(), QStringLiteral("0.9"));
    click(form->cmdUpdate());
    click(form->cmdEdit());
    typeInto(form->rateBox(), QStringLiteral("0.85"));
    click(form->cmdUpdate());
    // Saving again what the row holds changes nothing, and is no record.
    click(form->cmdEdit());
    click(form->cmdUpdate());
    // Deleting asks for confirmation during the click, so the answer has to be waiting already.
    m_desktop->answers = {Desktop::Yes};
    click(form->cmdDelete());
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblStep")), QVariant(qint64(0)));

    // The time is left out of this dump because it differs from run to run; it is checked by
    // itself below.
    QCOMPARE(m_db->dump(QStringLiteral(
                 "SELECT 操作用户, 操作, 表名, 记录ID, 记录名称 FROM tblAudit ORDER BY ID")),
             (QStringList{QStringLiteral("admin|新增|tblStep|1|金卡"),
                          QStringLiteral("admin|修改|tblStep|1|金卡"),
                          QStringLiteral("admin|删除|tblStep|1|金卡")}));
    // A column name cannot be bound as a parameter, so it is put into the statement text, while
    // the ID is bound.
    const auto column = [&](const char *name, int id) {
        return values(m_db->scalar(
            QStringLiteral("SELECT %1 FROM tblAudit WHERE ID = ?").arg(QString::fromUtf8(name)),
            {id}));
    };
    QCOMPARE(column("修改后", 1).value(u"等级名称"), QJsonValue(QStringLiteral("金卡")));
    QCOMPARE(column("修改后", 1).value(u"等级打折率"), QJsonValue(QStringLiteral("0.9")));
    // An added row has no earlier state: the before column is null, not an empty object. The after
    // column of a deletion is null in the same way.
    QVERIFY(m_db->scalar(QStringLiteral("SELECT 修改前 FROM tblAudit WHERE ID = 1")).isNull());
    // A change keeps the columns that changed, before and after.
    QCOMPARE(column("修改前", 2), QJsonObject({{QStringLiteral("等级打折率"), "0.9"}}));
    QCOMPARE(column("修改后", 2), QJsonObject({{QStringLiteral("等级打折率"), "0.85"}}));
    QCOMPARE(column("修改前", 3).value(u"等级打折率"), QJsonValue(QStringLiteral("0.85")));
    QVERIFY(m_db->scalar(QStringLiteral("SELECT 修改后 FROM tblAudit WHERE ID = 3")).isNull());
    const QDateTime when =
        m_db->scalar(QStringLiteral("SELECT 操作时间 FROM tblAudit WHERE ID = 3")).toDateTime();
    // The record carries the time of the run, so a difference of up to a minute either way is
    // accepted.
    QVERIFY2(qAbs(when.secsTo(QDateTime::currentDateTime())) < 60, qPrintable(when.toString()));
    QCOMPARE(
        AuditTrail::ValuesText(
            m_db->scalar(QStringLiteral("SELECT 修改后 FROM tblAudit WHERE ID = 2")).toString()),
        QStringLiteral("等级打折率: 0.85"));
}

// Each row is a different reason to refuse: the typed text itself, a row changed since it was
// loaded, a right withdrawn, and a trail table that is gone. Qt Test stores the plain literals as
// QString, which matches the column type.
void tst_AuditTrail::refusedSaveLeavesNoRecord_data()
{
    QTest::addColumn<QString>("typed");  // into the price box of the one book
    QTest::addColumn<QString>("before"); // a statement of another copy before the save
    QTest::addColumn<QString>("told");   // a part of the message
    QTest::newRow("not_money") << "12,5"
                               << ""
                               << "书籍单价";
    QTest::newRow("changed_meanwhile") << "13"
                                       << "UPDATE tblBook SET 书籍单价 = 110000"
                                       << "已被别人修改";
    QTest::newRow("right_taken_meanwhile") << "13"
                                           << "UPDATE tblUser SET UserLevel = 2, PurView = ';1'"
                                           << "基本信息新增,修改";
    // The record cannot be written: the save fails whole.
    QTest::newRow("trail_cannot_be_written") << "13"
                                             << "DROP TABLE tblAudit"
                                             << "tblaudit";
}

// Edits the price, lets the other statement run between typing and saving, and expects the save to
// fail with the form still in edit mode and the typed text kept.
void tst_AuditTrail::refusedSaveLeavesNoRecord()
{
    QFETCH(QString, typed);
    QFETCH(QString, before);
    QFETCH(QString, told);
    seedCategories(*m_db, {QStringLiteral("小说")});
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '围城', 3, 125000)")));
    frmBook *form = m_host->open(new frmBook);
    QVERIFY(form);
    click(form->cmdEdit());
    typeInto(form->priceBox(), typed);
    if (!before.isEmpty())
        QVERIFY(m_db->exec(before));
    // Taken after the other statement, so its effect counts as expected: in changed_meanwhile the
    // price must stay 110000, neither the first 125000 nor the 13 typed.
    const QStringList books = m_db->dump(QStringLiteral("SELECT * FROM tblBook"));
    click(form->cmdUpdate());
    QVERIFY(form->IsEditing());
    QCOMPARE(form->priceBox()->text(), typed);
    // Checked first because last() must not be called on an empty list.
    QVERIFY(!m_desktop->prompts.isEmpty());
    // Case is ignored because the error may spell the table name differently from the statement:
    // the row expects tblaudit for tblAudit.
    QVERIFY2(m_desktop->prompts.last().text.contains(told, Qt::CaseInsensitive),
             qPrintable(m_desktop->prompts.last().text));
    QCOMPARE(m_db->dump(QStringLiteral("SELECT * FROM tblBook")), books);
    // With the table dropped there is nothing to count, and the query itself would fail.
    if (!before.startsWith(QStringLiteral("DROP")))
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblAudit")),
                 QVariant(qint64(0)));
}

// Checks the limit to the second. For now = 2027-01-02 08:00 and 24 months the limit is 2025-01-02
// 08:00: the rows of 2024-12-02 and of one second before the limit go, those of one second after
// it and of yesterday stay.
void tst_AuditTrail::purgeKeepsTheMonthsSet()
{
    const QDateTime now(QDate(2027, 1, 2), QTime(8, 0));
    for (const QDateTime &when : {now.addMonths(-25), now.addMonths(-24).addSecs(-1),
                                  now.addMonths(-24).addSecs(1), now.addDays(-1)})
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblAudit (操作时间, 操作用户, 操作, 表名) "
                                          "VALUES (?, 'admin', '修改', 'tblBook')"),
                           {when}));
    DbError error;
    // Starts at -1 so that the 0 expected below must have been written by Purge.
    qint64 removed = -1;
    // Zero months means keep everything: nothing is removed, although a row is 25 months old.
    QVERIFY_DB(AuditTrail::Purge(m_db->connection(), 0, now, &removed, &error), error);
    QCOMPARE(removed, 0);
    QVERIFY_DB(AuditTrail::Purge(m_db->connection(), 24, now, &removed, &error), error);
    QCOMPARE(removed, 2);
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblAudit")), QVariant(qint64(2)));

    // The setting: absent or not a number keeps the default.
    QCOMPARE(AuditTrail::KeepMonths(), AuditTrail::DefaultKeepMonths);
    AuditTrail::SetKeepMonths(6);
    QCOMPARE(AuditTrail::KeepMonths(), 6);
    // Written past SetKeepMonths, as a hand-edited settings file could hold it; the text is no
    // number, so the 6 set before must not survive either.
    WriteIni(QStringLiteral("AuditKeepMonths"), QStringLiteral("半年"));
    QCOMPARE(AuditTrail::KeepMonths(), AuditTrail::DefaultKeepMonths);
}

// The reorder levels of 书籍入库 and 书籍类别录入: saved with the row by Update
// or by a move, in the trail, taken along when a category is renamed and
// gone with a book deleted.
void tst_AuditTrail::reorderLevelsAreSavedWithTheirRow()
{
    seedCategories(*m_db, {QStringLiteral("小说")});
    QVERIFY(
        m_db->exec(QStringLiteral("INSERT INTO tblBook (书籍类别, 书籍名称, 书籍数量, 书籍单价) "
                                  "VALUES ('小说', '围城', 3, 125000), ('小说', '边城', 9, "
                                  "90000)")));
    // Reads the stored levels afresh at each call, as book ID and level, so the same check serves
    // after every step.
    const auto levels = [&] {
        return m_db->dump(QStringLiteral("SELECT 书籍ID, 预警数量 FROM tblBookReorder ORDER BY 1"));
    };
    frmBook *books = m_host->open(new frmBook);
    QVERIFY(books);
    // A book without a stored level shows an empty box, not 0.
    QVERIFY(books->levelBox()->text().isEmpty());
    click(books->cmdEdit());
    typeInto(books->levelBox(), QStringLiteral("5"));
    click(books->cmdUpdate());
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(levels(), QStringList{QStringLiteral("1|5")});
    // Typed while browsing, the next move saves it; each row shows its own.
    typeInto(books->levelBox(), QStringLiteral("2"));
    // The move has to save the level of the row being left before the next row fills the box;
    // otherwise the 2 would be lost or land on the second book.
    click(books->cmdNext());
    QCOMPARE(levels(), QStringList{QStringLiteral("1|2")});
    QVERIFY(books->levelBox()->text().isEmpty());
    click(books->cmdFirst());
    QCOMPARE(books->levelBox()->text(), QStringLiteral("2"));
    click(books->cmdEdit());
    // An emptied box removes the stored level, so the table ends up without a row for this book.
    typeInto(books->levelBox(), QString());
    click(books->cmdUpdate());
    QCOMPARE(levels(), QStringList());
    // These three are all the records so far: saving only a level leaves none for tblBook. Adding
    // and deleting also keep the book's name, a change only the level, from 5 to 2.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 操作, 表名, 记录ID, 记录名称, 修改前, 修改后 FROM "
                                       "tblAudit ORDER BY ID")),
             (QStringList{
                 QStringLiteral(
                     "新增|tblBookReorder|1|围城|<null>|{\"书籍名称\":\"围城\",\"预警数量\":5}"),
                 QStringLiteral("修改|tblBookReorder|1|围城|{\"预警数量\":5}|{\"预警数量\":2}"),
                 QStringLiteral(
                     "删除|tblBookReorder|1|围城|{\"书籍名称\":\"围城\",\"预警数量\":2}|<null>")}));
    // A level is stored again first, so that the deletion of the book has one to take along.
    click(books->cmdEdit());
    typeInto(books->levelBox(), QStringLiteral("4"));
    click(books->cmdUpdate());
    m_desktop->answers = {Desktop::Yes};
    click(books->cmdDelete());
    QCOMPARE(levels(), QStringList());

    frmBookKind *kinds = m_host->open(new frmBookKind);
    QVERIFY(kinds);
    click(kinds->cmdEdit());
    typeInto(kinds->levelBox(), QStringLiteral("3"));
    typeInto(kinds->nameBox(), QStringLiteral("长篇小说"));
    click(kinds->cmdUpdate());
    // The one prompt is the question asked when the book was deleted; saving the category must add
    // no message.
    QVERIFY2(m_desktop->prompts.size() == 1, qPrintable(m_desktop->messageTexts().join(u'|')));
    // Level and new name were typed in the same edit, so the level must be stored under the new
    // name.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍类别名称, 预警数量 FROM tblKindReorder")),
             QStringList{QStringLiteral("长篇小说|3")});
    // This time only the name changes, and the level 3 stored under the old name has to follow it.
    click(kinds->cmdEdit());
    typeInto(kinds->nameBox(), QStringLiteral("小说"));
    click(kinds->cmdUpdate());
    QCOMPARE(m_db->dump(QStringLiteral("SELECT 书籍类别名称, 预警数量 FROM tblKindReorder")),
             QStringList{QStringLiteral("小说|3")});
}

QTEST_MAIN(tst_AuditTrail)
#include "tst_audittrail.moc"
