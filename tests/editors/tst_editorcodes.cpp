/*
 * Opens the book and member editors on a chosen row, presses their label or card button or sends a
 * scan, and checks what reached the scripted desktop. A preview is only captured as a paint
 * function; PrintedText runs it and gives back the text and the page count, which the tests
 * compare with the seeded rows. The IDs, prices and codes set in init() are therefore tied to the
 * expected texts.
 */
#include "EditorHost.h"
#include "MemberCard.h"
#include "PrintedText.h"
#include "RecordSet.h"
#include "ScanReader.h"
#include "frmBook.h"
#include "frmMember.h"

#include <QPushButton>

// Codes in the editors: the label buttons of 书籍入库 and 会员信息录入 (what
// they put in the print preview, read back as a PDF reader sees it, and what
// they refuse), and a scan in 书籍入库.
class tst_EditorCodes : public EditorTestCase
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot by name in place of the base class's, so it has to call that one
    // itself before it seeds rows.
    void init();
    void bookLabels_data();
    void bookLabels();
    void bookWithoutPrintableCodeIsTold_data();
    void bookWithoutPrintableCodeIsTold();
    void memberCard();
    void scanInStockInShowsTheBook();

private:
    // Not a slot, so Qt Test does not take it for a test.
    template<class Form> Form *openOnRow(Form *form, int row);
};

void tst_EditorCodes::init()
{
    EditorTestCase::init();
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    // The IDs are given outright because the codes below refer to them. Prices are in
    // ten-thousandths: 598000 is printed as ¥59.80.
    QVERIFY(m_db->exec(
        QStringLiteral("INSERT INTO tblBook (ID, 书籍类别, 书籍名称, 书籍数量, 书籍单价) VALUES "
                       "(1, '小说', '红楼梦', 3, 598000), (2, '小说', '围城', 0, 275000), "
                       "(3, '小说', '旧书', 1, 100000)")));
    // 红楼梦 has its ISBN, 围城 none, 旧书 only a code kept with a wrong check digit.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblBookCode (书籍ID, 条码, 未校验) VALUES "
                                      "(1, '9787020002207', 0), (3, '9787020002208', 1)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO tblMember (ID, 会员名称, 会员等级) VALUES "
                                      "(17, '王磊', '金卡会员')")));
}

// Rows count from 0: in the book editor 0 is 红楼梦, 1 围城 and 2 旧书. The result is null when the form
// gave up loading, which callers check before using it.
template<class Form> Form *tst_EditorCodes::openOnRow(Form *form, int row)
{
    if (!m_host->open(form))
        return nullptr;
    form->adoPrimaryRS()->moveTo(row);
    QApplication::processEvents();
    return form;
}

void tst_EditorCodes::bookLabels_data()
{
    QTest::addColumn<QString>("copies");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("told");
    // A null text stands for accepting the proposed number, which is the stock of 3.
    QTest::newRow("as_many_as_in_stock") << QString() << 3 << QString();
    QTest::newRow("two") << QStringLiteral("2") << 2 << QString();
    QTest::newRow("cancel") << QStringLiteral(" ") << 0 << QString();
    // One above the upper limit: the message appears and nothing is previewed.
    QTest::newRow("too_many") << QStringLiteral("501") << 0
                              << QStringLiteral("标签张数必须是 1 到 500 之间的整数");
}

void tst_EditorCodes::bookLabels()
{
    QFETCH(QString, copies);
    QFETCH(int, pages);
    QFETCH(QString, told);
    frmBook *form = openOnRow(new frmBook, 0);
    QVERIFY(form);
    // The proposal is the stock; the answer replaces it.
    m_desktop->inputs = {copies.isNull() ? QStringLiteral("3") : copies};
    click(form->cmdLabels());
    QCOMPARE(m_desktop->prompts.value(0).kind, ScriptedDesktop::Prompt::Input);
    QCOMPARE(m_desktop->prompts.value(0).text,
             QStringLiteral("打印几张《红楼梦》的标签?(1 到 500 张)"));
    QCOMPARE(m_desktop->prompts.value(0).proposed, QStringLiteral("3"));
    // The question for the number of copies is not among the message texts, so a run without
    // complaint gives an empty list here.
    QCOMPARE(m_desktop->messageTexts(), told.isEmpty() ? QStringList() : QStringList{told});
    QCOMPARE(m_desktop->previews.size(), pages > 0 ? 1 : 0);
    // Without a preview, front() below would read from an empty list.
    if (pages == 0)
        return;
    QCOMPARE(m_desktop->previews.front().title, QStringLiteral("书籍标签 《红楼梦》"));
    QString error;
    int printed = 0;
    const QString text = PrintedText(m_desktop->previews.front().paint, &error, &printed);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(printed, pages);
    for (const QString &part :
         {QStringLiteral("红楼梦"), QStringLiteral("¥59.80"), QStringLiteral("9787020002207")})
        QVERIFY2(Printed(text, part), qPrintable(text));
}

void tst_EditorCodes::bookWithoutPrintableCodeIsTold_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("told");
    QTest::newRow("no_code") << 1
                             << QStringLiteral(
                                    "《围城》还没有条码:请先输入它的 ISBN 或生成店内码,再打印标签");
    QTest::newRow("unchecked_code_only")
        << 2
        << QStringLiteral("《旧书》的条码校验位不正确,不能印成标签:请输入正确的 ISBN 或生成店内码");
}

// The message must be the only one and no preview may open: a label is refused both for a missing
// code and for one kept unchecked.
void tst_EditorCodes::bookWithoutPrintableCodeIsTold()
{
    QFETCH(int, row);
    QFETCH(QString, told);
    frmBook *form = openOnRow(new frmBook, row);
    QVERIFY(form);
    click(form->cmdLabels());
    QCOMPARE(m_desktop->messageTexts(), QStringList{told});
    QVERIFY(m_desktop->previews.isEmpty());
}

void tst_EditorCodes::memberCard()
{
    frmMember *form = openOnRow(new frmMember, 0);
    QVERIFY(form);
    click(form->cmdCard());
    QCOMPARE(m_desktop->messageTexts(), QStringList());
    QCOMPARE(m_desktop->previews.size(), 1);
    QCOMPARE(m_desktop->previews.front().title, QStringLiteral("会员卡 王磊"));
    QString error;
    int pages = 0;
    const QString text = PrintedText(m_desktop->previews.front().paint, &error, &pages);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(pages, 1);
    // The last digit is the EAN-13 check digit over 290000000017: 2 + 1 in the odd places and 3 ×
    // (9 + 7) in the even ones make 51, and 9 more reach 60.
    QCOMPARE(MemberCardCode(17), QStringLiteral("2900000000179"));
    for (const QString &part :
         {QStringLiteral("王磊"), QStringLiteral("金卡会员"), QStringLiteral("2900000000179")})
        QVERIFY2(Printed(text, part), qPrintable(text));
}

void tst_EditorCodes::scanInStockInShowsTheBook()
{
    // Starts on 围城, so that arriving at 红楼梦 proves the scan moved the form.
    frmBook *form = openOnRow(new frmBook, 1);
    QVERIFY(form);
    // The focus in the title box: the code goes to the book, not into the box.
    focusOn(form->titleBox());
    ScanReader *reader = form->findChild<ScanReader *>();
    QVERIFY(reader);
    // Emits the reader's signal directly, without imitating the scanner's keys. The ten-digit ISBN
    // has to be matched with the stored thirteen-digit one: 978 goes in front, X is dropped, and
    // the sum 73 over 978702000220 gives the new check digit 7.
    emit reader->scanned(QStringLiteral("7-02-000220-X"));
    QApplication::processEvents();
    QCOMPARE(form->adoPrimaryRS()->value(QStringLiteral("ID")).toLongLong(), qint64(1));
    // The box shows the title of the book found, so no part of the code was typed into it.
    QCOMPARE(form->titleBox()->text(), QStringLiteral("红楼梦"));
    QCOMPARE(m_desktop->messageTexts(), QStringList());
}

QTEST_MAIN(tst_EditorCodes)
#include "tst_editorcodes.moc"
