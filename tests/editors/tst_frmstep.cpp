/*
 * Checks the level editor in four respects: its fixed layout, the name proposed from
 * Session().PendingStepName, the storing of an edited rate, and the range a rate must lie in.
 * Rates are typed as decimals and stored as whole ten-thousandths, so 0.95 becomes 9500. Refusals
 * are read from the scripted desktop's messages, and the table is then dumped to show that a
 * refused value went nowhere. A save can come from Update or from a move to another row, and the
 * range test goes through both.
 */
#include "EditorHost.h"
#include "Session.h"
#include "frmStep.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

// The member level editor: its controls, the name handed over by the member
// form, and a rate written at Update.
class tst_frmStep : public EditorTestCase
{
    Q_OBJECT

private slots:
    void controls();
    void prefill_data();
    void prefill();
    void editedRateIsStoredAtUpdate();
    void rateOutsideZeroToOneIsRefused_data();
    void rateOutsideZeroToOneIsRefused();
};

namespace {

QStringList storedLevels(TestDb &db)
{
    // Gives rows as name|rate with the raw stored integer, so 金卡 at 0.75 reads 金卡|7500.
    return db.dump(QStringLiteral("SELECT 等级名称, 等级打折率 FROM tblStep ORDER BY ID"));
}

} // namespace

void tst_frmStep::controls()
{
    frmStep *form = m_host->open(new frmStep);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("tblStep-2007 "));
    // The column order matters beyond the query: a field's number is its place in this list with
    // ID as 0, so 备注 is 1 and 等级名称 is 3, as the labels below show.
    QCOMPARE(form->adoPrimaryRS()->sql(),
             QStringLiteral("select ID,备注,等级打折率,等级名称 from tblStep Order by ID"));
    QCOMPARE(form->lblLabels(1)->text(), QStringLiteral("备注:"));
    QCOMPARE(form->lblLabels(2)->text(), QStringLiteral("等级打折率:"));
    QCOMPARE(form->lblLabels(3)->text(), QStringLiteral("等级名称:"));
    QVERIFY(qobject_cast<QPlainTextEdit *>(form->txtFields(1)));
    // 1680 twips at 15 to a pixel make 112.
    QCOMPARE(form->Dg()->y(), Pixels(1680));
    // Nothing is required: an empty level is saved.
    click(form->cmdAdd());
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    // Boxes left empty are stored as NULL, not as empty text.
    QCOMPARE(storedLevels(*m_db), QStringList{QStringLiteral("<null>|<null>")});
}

void tst_frmStep::prefill_data()
{
    // Null and blank differ here: a null name means no row is inserted, while a single space is a
    // stored name.
    QTest::addColumn<QString>("firstName"); // of the one stored level; null: none stored
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("atOpen");
    QTest::newRow("empty_table") << QString() << QStringLiteral("金卡") << QStringLiteral("金卡");
    // A stored name wins over the pending one when the form opens; the pending name only fills a
    // box that would be empty.
    QTest::newRow("named_row") << QStringLiteral("普通") << QStringLiteral("金卡")
                               << QStringLiteral("普通");
    // A space counts as text, so the pending name must not replace it.
    QTest::newRow("blank_row_is_no_empty_text")
        << QStringLiteral(" ") << QStringLiteral("金卡") << QStringLiteral(" ");
    QTest::newRow("nothing_pending")
        << QStringLiteral("普通") << QString() << QStringLiteral("普通");
}

void tst_frmStep::prefill()
{
    QFETCH(QString, firstName);
    QFETCH(QString, pending);
    QFETCH(QString, atOpen);
    if (!firstName.isNull())
        m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称) VALUES (?)"), {firstName});
    Session().PendingStepName = pending;
    frmStep *form = m_host->open(new frmStep);
    QVERIFY(form);
    QCOMPARE(form->nameBox()->text(), atOpen);

    // Every Add proposes the pending name, and Update saves what the box shows.
    for (int i = 0; i < 2; ++i) {
        // Going round twice shows that saving does not use up the pending name: the second Add
        // proposes it again.
        click(form->cmdAdd());
        QCOMPARE(form->nameBox()->text(), pending);
        typeInto(form->rateBox(), QStringLiteral("0.9"));
        click(form->cmdUpdate());
        QVERIFY(!form->IsAdding());
    }
    QStringList stored = storedLevels(*m_db);
    // Two rows come from the loop, plus the one inserted beforehand if there was any.
    QCOMPARE(stored.size(), firstName.isNull() ? 2 : 3);
    const QString saved = pending.isEmpty() ? QStringLiteral("<null>") : pending;
    // 0.9 times 10000 is 9000.
    QCOMPARE(stored.last(), saved + QStringLiteral("|9000"));
    QCOMPARE(Session().PendingStepName, pending);
}

void tst_frmStep::editedRateIsStoredAtUpdate()
{
    m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('金卡', 8500), "
                              "('银卡', 9000)"));
    frmStep *form = m_host->open(new frmStep);
    QVERIFY(form);
    click(form->cmdEdit());
    typeInto(form->rateBox(), QStringLiteral("0.75"));
    click(form->cmdUpdate());
    QVERIFY(m_desktop->prompts.isEmpty());
    // The form opens on the first row, so 金卡 goes from 8500 to 7500 and 银卡 must not change.
    QCOMPARE(storedLevels(*m_db),
             (QStringList{QStringLiteral("金卡|7500"), QStringLiteral("银卡|9000")}));

    // A rate the column cannot store is refused by name, and the edit stays.
    click(form->cmdEdit());
    // A comma is not taken as the decimal point, so this text is no number and must not be cut
    // down to 0.
    typeInto(form->rateBox(), QStringLiteral("0,85"));
    click(form->cmdUpdate());
    QCOMPARE(m_desktop->prompts.size(), 1);
    QVERIFY(m_desktop->prompts[0].text.contains(QStringLiteral("等级打折率")));
    QVERIFY(form->IsEditing());
    QCOMPARE(form->rateBox()->text(), QStringLiteral("0,85"));
    QCOMPARE(storedLevels(*m_db).first(), QStringLiteral("金卡|7500"));
}

void tst_frmStep::rateOutsideZeroToOneIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("95_for_jiuwu") << "95"
                                  << "";
    // With four decimals stored this is the nearest value above the limit: it would become 10001,
    // against 10000 for a full 1.
    QTest::newRow("just_above_one") << "1.0001"
                                    << "";
    QTest::newRow("below_zero") << "-0.1"
                                << "";
    QTest::newRow("jiuwu") << "0.95"
                           << "9500";
    // Both ends of the range are allowed, so 1 and 0 are stored as 10000 and 0.
    QTest::newRow("full_price") << "1"
                                << "10000";
    QTest::newRow("free") << "0"
                          << "0";
}

void tst_frmStep::rateOutsideZeroToOneIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const QString rule = QStringLiteral("折率是 0 到 1 之间的小数,例如九五折写 0.95");
    m_db->exec(QStringLiteral("INSERT INTO tblStep (等级名称, 等级打折率) VALUES ('金卡', 8500), "
                              "('银卡', 9000)"));
    frmStep *form = m_host->open(new frmStep);
    QVERIFY(form);

    // A new level, saved by Update.
    click(form->cmdAdd());
    typeInto(form->nameBox(), QStringLiteral("钻石"));
    typeInto(form->rateBox(), typed);
    click(form->cmdUpdate());
    if (stored.isEmpty()) {
        // Comparing the whole list proves that one message appears, and that it is the rule
        // itself.
        QCOMPARE(m_desktop->messageTexts(), QStringList{rule});
        QVERIFY(form->IsAdding());
        QCOMPARE(form->rateBox()->text(), typed);
        // The rate refused has the focus, selected, to be typed over.
        QCOMPARE(QApplication::focusWidget(), form->rateBox());
        QCOMPARE(form->rateBox()->selectedText(), typed);
        QCOMPARE(storedLevels(*m_db).size(), 2);
        // Cancel drops the refused row, so the second half starts from plain browsing in the
        // refused rows as well.
        click(form->cmdCancel());
    } else {
        QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
        QCOMPARE(storedLevels(*m_db).last(), QStringLiteral("钻石|") + stored);
    }

    // A stored level typed over while browsing, saved by the move to the next row.
    m_desktop->clear();
    QVERIFY(form->adoPrimaryRS()->moveFirst());
    typeInto(form->rateBox(), typed);
    click(form->cmdNext());
    // A refused move leaves the old 8500 in the table; an accepted one replaces it, for example
    // with 9500 for 0.95.
    QCOMPARE(storedLevels(*m_db).first(),
             QStringLiteral("金卡|") + (stored.isEmpty() ? QStringLiteral("8500") : stored));
    QCOMPARE(m_desktop->messageTexts(), stored.isEmpty() ? QStringList{rule} : QStringList());
}

QTEST_MAIN(tst_frmStep)
#include "tst_frmstep.moc"
