/*
 * Tests two window helpers: CheckRequiredFields, which reports the first empty field tagged "1",
 * and SetTopMost, which switches the stay-on-top flag. For the first, a fresh RequiredForm has the
 * named fields emptied and is shown, then the result, the message caught by ScriptedDesktop and
 * the focus are compared. For the second, flag, visibility and geometry are compared after the
 * call. The focus checks depend on the form being the active window.
 */
#include "ControlHost.h"
#include "FormServices.h"
#include "ScriptedDesktop.h"
#include "UsrText.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

// A form whose required fields lie in this order: a line edit, a text
// control inside a group box, a hidden line edit, a multi-line box and a
// lookup combo; with a date picker, a check box and a grid, all tagged "1",
// before them, and an untagged empty line edit last. The tab order runs the
// other way round, so only the form's own order can give the first field.
struct RequiredForm
{
    // It has to be the first member, because the initialisers below use its address; the controls
    // are its children and are deleted with it.
    QWidget window;
    QDateEdit *date = new QDateEdit(&window);
    QCheckBox *check = new QCheckBox(&window);
    QTableWidget *grid = new QTableWidget(&window);
    QLineEdit *name = new QLineEdit(&window);
    QGroupBox *panel = new QGroupBox(&window);
    UsrText *text = new UsrText(panel);
    QLineEdit *hidden = new QLineEdit(&window);
    QPlainTextEdit *note = new QPlainTextEdit(&window);
    usrCombo *combo = new usrCombo(&window);
    QLineEdit *untagged = new QLineEdit(&window);

    RequiredForm()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : QList<QWidget *>{date, check, grid, name, panel, note, combo, untagged})
            layout->addWidget(w);
        (new QVBoxLayout(panel))->addWidget(text);
        hidden->hide();
        // The date picker, the check box and the grid are tagged too, yet no data row expects them
        // to be reported: all_filled passes although the grid is empty.
        for (QWidget *w : QList<QWidget *>{date, check, grid, name, text, hidden, note, combo})
            w->setProperty("Tag", QStringLiteral("1"));
        text->setText(QStringLiteral("x"));
        name->setText(QStringLiteral("x"));
        hidden->setText(QStringLiteral("x"));
        note->setPlainText(QStringLiteral("x"));
        combo->setText(QStringLiteral("x"));
        // These calls give the order combo, note, text, name. With combo and text both empty, a
        // check that followed the tab order would report combo, while the data expects text.
        QWidget::setTabOrder(combo, note);
        QWidget::setTabOrder(note, text);
        QWidget::setTabOrder(text, name);
    }

    // The names ending in "_blank" put one space into the field instead of emptying it; an unknown
    // name changes nothing.
    void empty(const QString &which)
    {
        if (which == u"name")
            name->clear();
        else if (which == u"text")
            text->setText(QString());
        else if (which == u"hidden")
            hidden->clear();
        else if (which == u"note")
            note->clear();
        else if (which == u"combo")
            combo->setText(QString());
        else if (which == u"text_blank")
            text->setText(QStringLiteral(" "));
        else if (which == u"combo_blank")
            combo->setText(QStringLiteral(" "));
    }
};

class tst_FormServices : public QObject
{
    Q_OBJECT

private slots:
    void firstEmptyRequiredFieldInFormOrder_data();
    void firstEmptyRequiredFieldInFormOrder();
    void setTopMostKeepsPlaceAndSize_data();
    void setTopMostKeepsPlaceAndSize();
};

void tst_FormServices::firstEmptyRequiredFieldInFormOrder_data()
{
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("reported"); // empty: the check passes

    QTest::newRow("all_filled") << QStringList() << "";
    QTest::newRow("blanks_are_text") << QStringList({"text_blank", "combo_blank"}) << "";
    // The emptied fields are listed against their order in the form, so the expected name shows
    // that the place in the form counts and not the order of emptying.
    QTest::newRow("text_in_panel_and_combo") << QStringList({"combo", "text"}) << "text";
    QTest::newRow("line_edit_before_panel") << QStringList({"text", "name"}) << "name";
    QTest::newRow("hidden_line_edit") << QStringList({"combo", "hidden"}) << "hidden";
    QTest::newRow("multi_line_box") << QStringList({"combo", "note"}) << "note";
    QTest::newRow("combo_last") << QStringList({"combo"}) << "combo";
}

void tst_FormServices::firstEmptyRequiredFieldInFormOrder()
{
    QFETCH(QStringList, emptied);
    QFETCH(QString, reported);
    ScriptedDesktop desktop;
    RequiredForm form;
    for (const QString &which : emptied)
        form.empty(which);
    QVERIFY(ShowActive(&form.window));
    // The focus starts on a field that is not required, so a passed check can be seen to leave it
    // there.
    form.untagged->setFocus();

    const bool complete = CheckRequiredFields(&form.window);

    QCOMPARE(complete, reported.isEmpty());
    if (complete) {
        QVERIFY(desktop.prompts.isEmpty());
        QCOMPARE(QApplication::focusWidget(), form.untagged);
        return;
    }
    QCOMPARE(desktop.messageTexts(), QStringList{QStringLiteral("必填项,不允许为空!")});
    QCOMPARE(desktop.prompts.first().code, 64);
    // It stays null for the hidden field. The text control and the combo are expected to pass the
    // focus to the edit or combo inside them.
    QWidget *expected = nullptr;
    if (reported == u"name")
        expected = form.name;
    else if (reported == u"text")
        expected = form.text->txtText1();
    else if (reported == u"note")
        expected = form.note;
    else if (reported == u"combo")
        expected = form.combo->Combo1();
    if (expected)
        QCOMPARE(QApplication::focusWidget(), expected);
    else // a hidden field cannot take the focus; the message still names it first
        QVERIFY(QApplication::focusWidget() != form.combo->Combo1());
}

void tst_FormServices::setTopMostKeepsPlaceAndSize_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("onTopBefore");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("onTopAfter");

    // Of the modes tried, -1 sets the flag, -2 clears it, and 0, 1 and -3 leave it as it was.
    QTest::newRow("minus1_shown") << true << false << -1 << true;
    QTest::newRow("minus1_not_yet_shown") << false << false << -1 << true;
    QTest::newRow("minus2_shown") << true << true << -2 << false;
    QTest::newRow("minus1_again") << true << true << -1 << true;
    QTest::newRow("0_nothing") << true << true << 0 << true;
    QTest::newRow("1_nothing") << true << false << 1 << false;
    QTest::newRow("minus3_nothing") << false << true << -3 << true;
}

void tst_FormServices::setTopMostKeepsPlaceAndSize()
{
    QFETCH(bool, shown);
    QFETCH(bool, onTopBefore);
    QFETCH(int, mode);
    QFETCH(bool, onTopAfter);
    QWidget window;
    window.setWindowFlag(Qt::WindowStaysOnTopHint, onTopBefore);
    window.setGeometry(120, 90, 300, 200);
    if (shown) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Read after showing, since the window system may place the window elsewhere than asked.
    const QRect geometry = window.geometry();

    SetTopMost(&window, mode);

    QCOMPARE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTopAfter);
    // Qt hides a visible window when its flags are changed through the widget, so a shown window
    // has to be visible again when the call returns.
    QCOMPARE(window.isVisible(), shown);
    QCOMPARE(window.geometry(), geometry);
    // A window that was never shown may have no native handle yet, so the handle's own flag is
    // compared for shown ones only.
    if (shown)
        QCOMPARE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTopAfter);
}

QTEST_MAIN(tst_FormServices)
#include "tst_formservices.moc"
