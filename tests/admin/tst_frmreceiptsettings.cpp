#include "ReceiptPrinter.h"
#include "ReceiptSettings.h"
#include "ScriptedDesktop.h"
#include "Settings.h"
#include "ShopFiles.h"
#include "TestDb.h"
#include "frmReceiptSettings.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

// The administrator's receipt settings: what is typed and chosen reaches the
// settings file and comes back, a sample goes where this counter prints, and
// a save that a demoted user or an unwritable file stops is told.
class tst_frmReceiptSettings : public QObject
{
    Q_OBJECT

private slots:
    void savedAndReadBack();
    void sampleGoesWhereTheCounterPrints();
    void demotedUserSavesNothing();
    void unwritableSettingsAreTold();

private:
    static void fill(frmReceiptSettings &form)
    {
        form.txtShopName()->setText(QStringLiteral("维罗玛书店"));
        form.txtShopAddress()->setText(QStringLiteral(" 中关村南大街27号 "));
        form.txtShopPhone()->setText(QStringLiteral("010-6275 1234"));
        form.txtThanks()->clear();
        form.cboPaper()->setCurrentIndex(form.cboPaper()->findData(QStringLiteral("58")));
        form.cboPrinter()->setCurrentIndex(frmReceiptSettings::PdfEntry);
    }
};

void tst_frmReceiptSettings::savedAndReadBack()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    {
        frmReceiptSettings form;
        form.Form_Load();
        QCOMPARE(form.txtThanks()->text(), DefaultThanks());
        QCOMPARE(form.cboPaper()->currentData().toString(), QStringLiteral("80"));
        QCOMPARE(form.cboPrinter()->currentIndex(), frmReceiptSettings::DefaultPrinterEntry);
        QVERIFY(form.lblFolder()->text().isEmpty());
        fill(form);
        QVERIFY(form.lblFolder()->text().contains(QDir::toNativeSeparators(ExportFolder())));
        QTest::mouseClick(form.cmdSave(), Qt::LeftButton);
    }
    QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("小票设置已保存。")});
    const ShopDetails shop = ReadShopDetails();
    QCOMPARE(shop.name, QStringLiteral("维罗玛书店"));
    QCOMPARE(shop.address, QStringLiteral("中关村南大街27号"));
    QCOMPARE(shop.phone, QStringLiteral("010-6275 1234"));
    QCOMPARE(shop.thanks, QString()); // cleared: no line of thanks
    const ReceiptOutput output = ReadReceiptOutput();
    QCOMPARE(output.paper, ReceiptPaper::Roll58);
    QVERIFY(output.toPdf);

    frmReceiptSettings again;
    again.Form_Load();
    QCOMPARE(again.txtShopName()->text(), QStringLiteral("维罗玛书店"));
    QCOMPARE(again.cboPaper()->currentData().toString(), QStringLiteral("58"));
    QCOMPARE(again.cboPrinter()->currentIndex(), frmReceiptSettings::PdfEntry);
}

void tst_frmReceiptSettings::sampleGoesWhereTheCounterPrints()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    SetExportFolder(db.folder() + QStringLiteral("/导出"));
    QMainWindow main;
    auto *form = new frmReceiptSettings;
    main.setCentralWidget(form);
    form->Form_Load();
    fill(*form);
    QTest::mouseClick(form->cmdSample(), Qt::LeftButton);
    QTRY_COMPARE(ReceiptPrinter::instance().pending(), 0);
    const QStringList files = QDir(ExportFolder()).entryList(QDir::Files);
    SetExportFolder(QString());
    QCOMPARE(files.size(), 1);
    QVERIFY2(ReceiptStatusLabel(form)->text().contains(files[0]),
             qPrintable(ReceiptStatusLabel(form)->text()));
    // A sample saves nothing.
    QVERIFY(ReadShopDetails().name.isEmpty());
}

void tst_frmReceiptSettings::demotedUserSavesNothing()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    frmReceiptSettings form;
    form.Form_Load();
    fill(form);
    QVERIFY(db.exec(QStringLiteral("UPDATE tblUser SET UserLevel = '2'")));
    QTest::mouseClick(form.cmdSave(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts()[0].startsWith(QStringLiteral("您没有权限完成此操作!")),
             qPrintable(desktop.messageTexts()[0]));
    QVERIFY(ReadShopDetails().name.isEmpty());
    QVERIFY(!ReadReceiptOutput().toPdf);
}

void tst_frmReceiptSettings::unwritableSettingsAreTold()
{
    ScriptedDesktop desktop;
    TestDb db(TestDb::AsProgramFolder);
    QVERIFY(db.signIn(QStringLiteral("1"), QString()));
    // A folder where the file should be: no write can reach it.
    QVERIFY(QDir(db.folder()).mkdir(QStringLiteral("UserDefault.ini")));
    frmReceiptSettings form;
    form.Form_Load();
    fill(form);
    QTest::mouseClick(form.cmdSave(), Qt::LeftButton);
    QCOMPARE(desktop.messageTexts().size(), 1);
    QVERIFY2(desktop.messageTexts()[0].startsWith(QStringLiteral("小票设置没有保存:设置文件")),
             qPrintable(desktop.messageTexts()[0]));
}

QTEST_MAIN(tst_frmReceiptSettings)
#include "tst_frmreceiptsettings.moc"
