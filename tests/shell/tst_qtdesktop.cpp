#include "Desktop.h"
#include "Messages.h"
#include "QtDesktop.h"
#include "WindowFrame.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// The real message box behind ShowMessage: each code gives its icon and
// buttons, each button its answer, and Esc the answer of refusal; the box is
// wide enough for its title, and the fixed frame of the boxes and the login
// window does not stay minimised.
class tst_QtDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void codes_data();
    void codes();
    void boxShowsItsWholeTitle_data();
    void boxShowsItsWholeTitle();
    void fixedFrameComesBackFromMinimised();
    void fileDialogNamesFilesByTheFilter();

private:
    QtDesktop m_desktop;
};

namespace {

// Once the box is up, hands it to act (which answers it).
void whenBoxShows(const std::function<void(QMessageBox *)> &act)
{
    QTimer::singleShot(0, [act] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()),
                                 5000);
        act(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    });
}

} // namespace

void tst_QtDesktop::initTestCase()
{
    Desktop::install(&m_desktop);
}

void tst_QtDesktop::cleanupTestCase()
{
    Desktop::install(nullptr);
}

void tst_QtDesktop::codes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("pressed"); // a button's text, "Esc" or "Enter"
    QTest::addColumn<int>("answer");

    const QStringList ok = {QStringLiteral("确定")};
    const QStringList yesNo = {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")};
    const QStringList okCancel = {QStringLiteral("确定"), QStringLiteral("取消")};
    const int information = QMessageBox::Information;
    const int question = QMessageBox::Question;
    QTest::newRow("64_ok") << 64 << information << ok << "确定" << int(Desktop::Ok);
    QTest::newRow("64_esc") << 64 << information << ok << "Esc" << int(Desktop::Ok);
    QTest::newRow("36_yes") << 36 << question << yesNo << "是(&Y)" << int(Desktop::Yes);
    QTest::newRow("36_no") << 36 << question << yesNo << "否(&N)" << int(Desktop::No);
    QTest::newRow("36_esc") << 36 << question << yesNo << "Esc" << int(Desktop::No);
    QTest::newRow("33_ok") << 33 << question << okCancel << "确定" << int(Desktop::Ok);
    QTest::newRow("33_cancel") << 33 << question << okCancel << "取消" << int(Desktop::Cancel);
    QTest::newRow("33_esc") << 33 << question << okCancel << "Esc" << int(Desktop::Cancel);
    QTest::newRow("0_plain") << 0 << int(QMessageBox::NoIcon) << ok << "确定" << int(Desktop::Ok);
    // Enter presses the default button: the first, or the second for a
    // question whose first answer cannot be undone.
    QTest::newRow("36_enter") << 36 << question << yesNo << "Enter" << int(Desktop::Yes);
    QTest::newRow("292_enter") << 292 << question << yesNo << "Enter" << int(Desktop::No);
    QTest::newRow("289_enter") << 289 << question << okCancel << "Enter" << int(Desktop::Cancel);
    const QStringList retryCancel = {QStringLiteral("重试(&R)"), QStringLiteral("取消")};
    QTest::newRow("69_retry") << 69 << information << retryCancel << "重试(&R)"
                              << int(Desktop::Retry);
    QTest::newRow("69_esc") << 69 << information << retryCancel << "Esc" << int(Desktop::Cancel);
}

void tst_QtDesktop::codes()
{
    QFETCH(int, code);
    QFETCH(int, icon);
    QFETCH(QStringList, buttons);
    QFETCH(QString, pressed);
    QFETCH(int, answer);

    QString title;
    QString text;
    int shownIcon = -1;
    QStringList shownButtons;
    whenBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        shownIcon = box->icon();
        for (QAbstractButton *button : box->buttons())
            shownButtons << button->text();
        if (pressed == QLatin1String("Esc") || pressed == QLatin1String("Enter")) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                            pressed == QLatin1String("Esc") ? Qt::Key_Escape : Qt::Key_Return);
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == pressed)
                button->click();
        }
    });
    const int result = ShowMessage(QStringLiteral("确定退出系统?"), code);

    QCOMPARE(result, answer);
    QCOMPARE(title, QStringLiteral("Vellomar-2007 "));
    QCOMPARE(text, QStringLiteral("确定退出系统?"));
    QCOMPARE(shownIcon, icon);
    shownButtons.sort();
    buttons.sort();
    QCOMPARE(shownButtons, buttons);
}

void tst_QtDesktop::boxShowsItsWholeTitle_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("code");
    QTest::newRow("short_notice") << QStringLiteral("更多帮助查看论文") << 64;
    QTest::newRow("short_question") << QStringLiteral("确定退出系统?") << 36;
    QTest::newRow("two_lines") << QStringLiteral(
                                      "您输入的用户或密码不正确,请重新输入!\r\n还有9机会!")
                               << 64;
}

void tst_QtDesktop::boxShowsItsWholeTitle()
{
    // A short text would make a box so narrow that its frame cuts the title
    // to "Vell… 007".
    QFETCH(QString, prompt);
    QFETCH(int, code);
    const QString title = QString::fromUtf16(ProgramTitle) + u'-' + YearTag();
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(prompt, title, code);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));

    QFont caption = box->font();
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    // The caption in bold beside the frame's icon and three buttons, with
    // room between them (Openbox cut the title of a 169 px box).
    const int needed = metrics.horizontalAdvance(title) + 6 * metrics.height();
    QVERIFY2(
        box->width() >= needed,
        qPrintable(QStringLiteral("%1 px wide, the title needs %2").arg(box->width()).arg(needed)));
}

void tst_QtDesktop::fixedFrameComesBackFromMinimised()
{
    // A window manager that draws a minimise button anyway must not hide the
    // login window, which no task bar would bring back.
    QWidget window(nullptr, Qt::Dialog);
    KeepFixedDialogFrame(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
}

void tst_QtDesktop::fileDialogNamesFilesByTheFilter()
{
    // The desktop's type database calls any *.mdb a "JET database"; the
    // shop's file is the program's own database.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Data.mdb")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const std::unique_ptr<QFileDialog> dialog =
        BuildFileDialog(Desktop::OpenFile, QStringLiteral("恢复数据库-2007 "), folder.path(),
                        QStringLiteral("数据库文件 (*.mdb);;所有文件 (*)"));
    QVERIFY(dialog->iconProvider());
    QCOMPARE(dialog->iconProvider()->type(QFileInfo(file.fileName())),
             QStringLiteral("数据库文件"));
    QVERIFY(dialog->iconProvider()->type(QFileInfo(folder.path())) != QStringLiteral("数据库文件"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
}

QTEST_MAIN(tst_QtDesktop)
#include "tst_qtdesktop.moc"
