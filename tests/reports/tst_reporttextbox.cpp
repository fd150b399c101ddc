#include "ControlHost.h"
#include "ReportTextBox.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

// The report text box: lines split at line feeds across appends, scrolling
// over many lines, and selecting and copying with the mouse and keys.
class tst_ReportTextBox : public QObject
{
    Q_OBJECT

private slots:
    void linesAcrossAppends();
    void manyLinesScroll();
    void selectAndCopy();
};

void tst_ReportTextBox::linesAcrossAppends()
{
    ReportTextBox box;
    QCOMPARE(box.lineCount(), 1);
    box.append(QStringLiteral("第一行\r"));
    box.append(QStringLiteral("\nsecond\r\n\r\nlast"));
    QCOMPARE(box.text(), QStringLiteral("第一行\r\nsecond\r\n\r\nlast"));
    QCOMPARE(box.lineCount(), 4);
    QCOMPARE(box.line(0).toString(), QStringLiteral("第一行"));
    QCOMPARE(box.line(1).toString(), QStringLiteral("second"));
    QCOMPARE(box.line(2).toString(), QString());
    QCOMPARE(box.line(3).toString(), QStringLiteral("last"));
    box.setText(QStringLiteral("a\r\n"));
    QCOMPARE(box.lineCount(), 2);
    QCOMPARE(box.line(1).toString(), QString());
    box.clear();
    QCOMPARE(box.lineCount(), 1);
    QCOMPARE(box.text(), QString());
}

void tst_ReportTextBox::manyLinesScroll()
{
    ReportTextBox box;
    box.resize(400, 300);
    QVERIFY(ShowActive(&box));
    QString text;
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("书名: 第%1本  购买数量: 1\r\n").arg(i);
    box.setText(text);
    QCOMPARE(box.lineCount(), 200001);
    QScrollBar *bar = box.verticalScrollBar();
    QVERIFY(bar->maximum() > 199000);
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_End);
    QCOMPARE(bar->value(), bar->maximum());
    QTest::keyClick(&box, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(&box, Qt::Key_PageDown);
    QCOMPARE(bar->value(), bar->pageStep());
    // The widest line sets the horizontal range.
    box.append(QString(500, u'-'));
    QVERIFY(box.horizontalScrollBar()->maximum() > 0);
}

void tst_ReportTextBox::selectAndCopy()
{
    ReportTextBox box;
    box.resize(400, 300);
    QVERIFY(ShowActive(&box));
    // Clicks on an empty box and below the last line select nothing.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(30, 5));
    QCOMPARE(box.selectedText(), QString());
    box.setText(QStringLiteral("abc\r\ndef\r\n"));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(30, 250));
    QCOMPARE(box.selectedText(), QString());
    box.setFocus();
    QTest::keySequence(&box, QKeySequence::SelectAll);
    QTest::keySequence(&box, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), box.text());

    // A press at the left of the first line and a drag to the left of the
    // second select the first line and its line end.
    QWidget *view = box.viewport();
    const int lineHeight = box.fontMetrics().lineSpacing();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, lineHeight / 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(1, lineHeight * 1.5),
                     view->mapToGlobal(QPointF(1, lineHeight * 1.5)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(1, int(lineHeight * 1.5)));
    QCOMPARE(box.selectedText(), QStringLiteral("abc\r\n"));
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(5, int(lineHeight * 1.5)));
    QCOMPARE(box.selectedText(), QStringLiteral("def"));
}

QTEST_MAIN(tst_ReportTextBox)
#include "tst_reporttextbox.moc"
