#include "PasswordHash.h"
#include "ScriptedDesktop.h"
#include "TestDb.h"
#include "UserRights.h"
#include "frmImport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// The import window: the preview before anything is written, the questions
// before refused lines are left out and before missing categories are made,
// the choice for stored rows, and 停止 leaving the table as it was.
class tst_frmImport : public QObject
{
    Q_OBJECT

private slots:
    void previewThenImportWithoutTheBadLine();
    void storedRowsNeedAChoice();
    void stopLeavesTheTableAsBefore();
    void demotedWhileTheWindowIsOpen();

private:
    static QString writeFile(const TestDb &db, const QByteArray &text);
    static void chooseTable(frmImport &form, const QString &table);
};

QString tst_frmImport::writeFile(const TestDb &db, const QByteArray &text)
{
    const QString path = db.folder() + QStringLiteral("/books.csv");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

void tst_frmImport::chooseTable(frmImport &form, const QString &table)
{
    form.cboTable()->setCurrentIndex(form.cboTable()->findData(table));
}

void tst_frmImport::previewThenImportWithoutTheBadLine()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO tblBookKind (书籍类别名称) VALUES ('小说')")));
    frmImport form;
    form.show();
    chooseTable(form, QStringLiteral("tblBook"));
    desktop.files = {writeFile(db, "书籍类别,书籍名称,书籍数量,书籍单价\r\n小说,红楼梦,3,12.5\r\n"
                                   "诗歌,唐诗,2,十元\r\n诗歌,宋词,1,１２.５\r\n")};
    QTest::mouseClick(form.cmdChoose(), Qt::LeftButton);
    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(desktop.prompts[0].kind, ScriptedDesktop::Prompt::File);
    QCOMPARE(desktop.prompts[0].title, QStringLiteral("导入数据-2007 "));
    QVERIFY2(form.lblPreview()->text().contains(
                 QStringLiteral("将新增 2 行,更新 0 行,跳过 0 行,拒绝 1 行")),
             qPrintable(form.lblPreview()->text()));
    QVERIFY2(form.lblPreview()->text().contains(QStringLiteral("诗歌")),
             qPrintable(form.lblPreview()->text()));
    QCOMPARE(form.lstRefused()->count(), 1);
    QVERIFY2(form.lstRefused()->item(0)->text().startsWith(QStringLiteral("第 3 行,书籍单价")),
             qPrintable(form.lstRefused()->item(0)->text()));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 0);

    // Not going on without the line writes nothing.
    desktop.clear();
    desktop.answers = {Desktop::Cancel};
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(desktop.prompts[0].code, int(Desktop::OkCancel | Desktop::Question));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBook")).toLongLong(), 0);

    // Going on, without creating the missing category.
    desktop.clear();
    desktop.answers = {Desktop::Ok, Desktop::No, Desktop::Ok};
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QCOMPARE(desktop.prompts.size(), 3);
    QVERIFY2(desktop.prompts[1].text.contains(QStringLiteral("诗歌")),
             qPrintable(desktop.prompts[1].text));
    QVERIFY2(desktop.prompts[2].text.startsWith(QStringLiteral("导入完成:新增 2 行")),
             qPrintable(desktop.prompts[2].text));
    QCOMPARE(
        db.dump(QStringLiteral("SELECT 书籍类别, 书籍名称, 书籍单价 FROM tblBook ORDER BY ID")),
        QStringList({QStringLiteral("小说|红楼梦|125000"), QStringLiteral("诗歌|宋词|125000")}));
    QCOMPARE(db.dump(QStringLiteral("SELECT 书籍类别名称 FROM tblBookKind")),
             QStringList{QStringLiteral("小说")});
}

void tst_frmImport::storedRowsNeedAChoice()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    QVERIFY(db.exec(
        QStringLiteral("INSERT INTO tblStep (等级打折率, 等级名称) VALUES (10000, '金卡')")));
    frmImport form;
    form.show();
    chooseTable(form, QStringLiteral("tblStep"));
    desktop.files = {writeFile(db, "等级名称,等级打折率\n金卡,0.85\n银卡,0.95\n")};
    QTest::mouseClick(form.cmdChoose(), Qt::LeftButton);
    QVERIFY2(form.lblPreview()->text().contains(QStringLiteral("有 1 行在表里已经存在")),
             qPrintable(form.lblPreview()->text()));

    desktop.clear();
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblStep")).toLongLong(), 1);

    QTest::mouseClick(form.optUpdate(), Qt::LeftButton);
    QVERIFY2(form.lblPreview()->text().contains(QStringLiteral("将新增 1 行,更新 1 行")),
             qPrintable(form.lblPreview()->text()));
    desktop.clear();
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QCOMPARE(db.dump(QStringLiteral("SELECT 等级名称, 等级打折率 FROM tblStep ORDER BY ID")),
             QStringList({QStringLiteral("金卡|8500"), QStringLiteral("银卡|9500")}));
}

void tst_frmImport::demotedWhileTheWindowIsOpen()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    frmImport form;
    form.show();
    chooseTable(form, QStringLiteral("tblStep"));
    desktop.files = {writeFile(db, "等级名称,等级打折率\n银卡,0.95\n")};
    QTest::mouseClick(form.cmdChoose(), Qt::LeftButton);
    QVERIFY(form.cmdImport()->isEnabled());

    // Another copy takes the administrator's level before 导入 is pressed.
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2")));
    desktop.clear();
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts(), QStringList{NoPermissionText(100)});
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblStep")).toLongLong(), 0);
}

void tst_frmImport::stopLeavesTheTableAsBefore()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    frmImport form;
    form.show();
    chooseTable(form, QStringLiteral("tblBookKind"));
    QByteArray text = "书籍类别名称\n";
    for (int i = 0; i < 5000; ++i)
        text += "类别" + QByteArray::number(i) + '\n';
    desktop.files = {writeFile(db, text)};
    QTest::mouseClick(form.cmdChoose(), Qt::LeftButton);
    // 停止 pressed while the rows go in: the first progress step sees it.
    bool stopped = false;
    connect(form.barProgress(), &QProgressBar::valueChanged, &form, [&] {
        if (!stopped && form.cmdStop()->isEnabled()) {
            stopped = true;
            QTest::mouseClick(form.cmdStop(), Qt::LeftButton);
        }
    });
    QTest::mouseClick(form.cmdImport(), Qt::LeftButton);
    QVERIFY(stopped);
    QVERIFY2(desktop.messageTexts().value(0).contains(QStringLiteral("取消")),
             qPrintable(desktop.messageTexts().join(u'\n')));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblBookKind")).toLongLong(), 0);
    QVERIFY(form.cmdImport()->isEnabled());
}

QTEST_MAIN(tst_frmImport)
#include "tst_frmimport.moc"
