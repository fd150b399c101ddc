/*
 * Checks that ShowMessage and ShowPlainMessage hand their text, title and code to the desktop, and
 * that ShowMessage returns the answer given there; a ScriptedDesktop supplies the answers and
 * records the prompts.
 */
#include "Messages.h"
#include "ScriptedDesktop.h"

#include <QTest>

class tst_Messages : public QObject
{
    Q_OBJECT

private slots:
    void showMessagePassesCodeAndAnswer_data();
    void showMessagePassesCodeAndAnswer();
    void plainMessageHasProgramTitleAndOkOnly();
};

void tst_Messages::showMessagePassesCodeAndAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("answer");

    // The codes are sums of an icon and a set of buttons: 36 is the question icon 32 plus 4 for
    // yes and no, 33 is 32 plus 1 for ok and cancel.
    QTest::newRow("ok_only") << 0 << int(Desktop::Ok);
    QTest::newRow("information_ok") << 64 << int(Desktop::Ok);
    QTest::newRow("question_yes_no_yes") << 36 << int(Desktop::Yes);
    QTest::newRow("question_yes_no_no") << 36 << int(Desktop::No);
    QTest::newRow("question_ok_cancel_cancel") << 33 << int(Desktop::Cancel);
    QTest::newRow("yes_no_without_icon") << 4 << int(Desktop::No);
    QTest::newRow("ok_cancel_without_icon") << 1 << int(Desktop::Ok);
}

void tst_Messages::showMessagePassesCodeAndAnswer()
{
    QFETCH(int, code);
    QFETCH(int, answer);
    ScriptedDesktop desktop;
    // The answer has to be queued before the call, which asks for it at once.
    desktop.answers << answer;

    QCOMPARE(ShowMessage(QStringLiteral("必填项,不允许为空!"), code), answer);

    QCOMPARE(desktop.prompts.size(), 1);
    const ScriptedDesktop::Prompt &shown = desktop.prompts.first();
    QCOMPARE(shown.kind, ScriptedDesktop::Prompt::Message);
    QCOMPARE(shown.text, QStringLiteral("必填项,不允许为空!"));
    // The blank at the end belongs to the expected title.
    QCOMPARE(shown.title, QStringLiteral("Vellomar-2007 "));
    QCOMPARE(shown.code, code);
}

void tst_Messages::plainMessageHasProgramTitleAndOkOnly()
{
    ScriptedDesktop desktop;
    ShowPlainMessage(QStringLiteral("保存成功"));

    QCOMPARE(desktop.prompts.size(), 1);
    QCOMPARE(desktop.prompts.first().title, QStringLiteral("Vellomar"));
    QCOMPARE(desktop.prompts.first().code, 0);
    QCOMPARE(desktop.prompts.first().text, QStringLiteral("保存成功"));
}

QTEST_GUILESS_MAIN(tst_Messages)
#include "tst_messages.moc"
