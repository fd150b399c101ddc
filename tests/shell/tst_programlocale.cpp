/*
 * Points the program at an empty temporary folder, writes a Locale setting there if the row has
 * one, and calls SetUpProgramLocale. The effect is then read from Qt's default locale, from
 * DisplayText and from the texts of Qt's own dialogs. The default locale and the folder belong to
 * the whole process, so cleanup resets both after a test.
 */
#include "FieldValue.h"
#include "ProgramLocale.h"
#include "Settings.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// The program's locale whatever the machine's (CTest runs this under C and
// under en_US): Chinese dates, numbers and yes/no, Qt's own dialogs in
// Chinese, and a setting that chooses another locale.
class tst_ProgramLocale : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void localeOfTheProgram_data();
    void localeOfTheProgram();
    void fileDialogSpeaksChinese();
};

void tst_ProgramLocale::cleanup()
{
    QLocale::setDefault(QLocale::system());
    // The test's QTemporaryDir was a local and is already deleted, so the program must stop using
    // its path.
    SetAppFolderForTesting(QString());
}

void tst_ProgramLocale::localeOfTheProgram_data()
{
    QTest::addColumn<QString>("setting"); // the settings key Locale; empty for none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("number");
    QTest::newRow("no_setting") << ""
                                << "zh_CN"
                                << "2027/1/2 14:05:09"
                                << "是"
                                << "1,234.5";
    // A name that is no locale gives the same results as no setting at all.
    QTest::newRow("unknown_name") << "xx_nowhere"
                                  << "zh_CN"
                                  << "2027/1/2 14:05:09"
                                  << "是"
                                  << "1,234.5";
    QTest::newRow("chosen_us") << "en_US"
                               << "en_US"
                               << "1/2/2027 2:05:09 PM"
                               << "True"
                               << "1,234.5";
    // Date and number follow the chosen locale, so 1234.5 becomes "1.234,5", but yes is "True"
    // here as under en_US.
    QTest::newRow("chosen_german") << "de_DE"
                                   << "de_DE"
                                   << "02.01.2027 14:05:09"
                                   << "True"
                                   << "1.234,5";
}

void tst_ProgramLocale::localeOfTheProgram()
{
    QFETCH(QString, setting);
    QFETCH(QString, name);
    QFETCH(QString, dateTime);
    QFETCH(QString, yes);
    QFETCH(QString, number);
    // A new folder for each row keeps one row's setting from reaching the next.
    QTemporaryDir folder;
    SetAppFolderForTesting(folder.path());
    if (!setting.isEmpty())
        WriteIni(QStringLiteral("Locale"), setting);

    // Comes after the folder and the setting are in place, since the choice depends on them.
    SetUpProgramLocale();

    // A default-constructed QLocale takes the default locale, which is what the set-up has to
    // change.
    QCOMPARE(QLocale().name(), name);
    QCOMPARE(DisplayText(QDateTime(QDate(2027, 1, 2), QTime(14, 5, 9))), dateTime);
    QCOMPARE(DisplayText(true), yes);
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), number);
}

void tst_ProgramLocale::fileDialogSpeaksChinese()
{
    QTemporaryDir folder;
    SetAppFolderForTesting(folder.path());
    SetUpProgramLocale();
    QFileDialog dialog(nullptr, QStringLiteral("备份数据库"), folder.path(),
                       QStringLiteral("数据库文件 (*.mdb)"));
    // Only Qt's own dialog is made of QLabel children that can be read; a native one would leave
    // nothing to check.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    // Looks for the English source texts, which would show through untranslated, and so does not
    // depend on the exact Chinese wording.
    QVERIFY2(!labels.contains(QStringLiteral("Look in:")), qPrintable(labels.join(u'|')));
    QVERIFY2(!labels.contains(QStringLiteral("File &name:")), qPrintable(labels.join(u'|')));
    // translate() returns "Cancel" itself when no translator knows it, so this passes only with a
    // Chinese translation installed.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

QTEST_MAIN(tst_ProgramLocale)
#include "tst_programlocale.moc"
