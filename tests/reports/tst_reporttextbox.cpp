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
    void largeTextIsKeptPacked();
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
    QCOMPARE(box.line(0), QStringLiteral("第一行"));
    QCOMPARE(box.line(1), QStringLiteral("second"));
    QCOMPARE(box.line(2), QString());
    QCOMPARE(box.line(3), QStringLiteral("last"));
    box.setText(QStringLiteral("a\r\n"));
    QCOMPARE(box.lineCount(), 2);
    QCOMPARE(box.line(1), QString());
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

void tst_ReportTextBox::largeTextIsKeptPacked()
{
    // A report of many runs appended one after the other, as the batch
    // builds it: some lines long, some empty, a run ending inside a line and
    // the last line without its line end.
    ReportTextBox box;
    box.resize(400, 300);
    QVERIFY(ShowActive(&box));
    QStringList lines;
    QString whole;
    QString run;
    for (int i = 0; i < 60000; ++i) {
        const QString line = i % 997 == 0 ? QString(40000 + i % 7, QChar(u'甲' + i % 50))
                             : i % 13 == 0
                                 ? QString()
                                 : QStringLiteral("书名: 第%1本  购买数量: %2").arg(i).arg(i % 9);
        lines << line;
        run += line + (i + 1 < 60000 ? QStringLiteral("\r\n") : QString());
        if (run.size() > 20000 || i + 1 == 60000) {
            const qsizetype cut = run.size() / 2;
            box.append(run.left(cut));
            box.append(run.mid(cut));
            whole += run;
            run.clear();
        }
    }
    QCOMPARE(box.size(), whole.size());
    QCOMPARE(box.lineCount(), qsizetype(lines.size()));
    // Packed, the text takes a fraction of its size; every line reads back.
    const qsizetype textBytes = whole.size() * qsizetype(sizeof(QChar));
    QTRY_VERIFY2(box.heldBytes() < textBytes / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(box.heldBytes()).arg(textBytes)));
    for (qsizetype i = 0; i < lines.size(); i += 1 + i % 5)
        QCOMPARE(box.line(i), lines[i]);
    QCOMPARE(box.line(lines.size() - 1), lines.last());
    QCOMPARE(box.text(), whole);
    box.selectAll();
    QCOMPARE(box.selectedText(), whole);

    // A double click selects the line under it wherever it lies in the text.
    QScrollBar *bar = box.verticalScrollBar();
    for (const int first : {0, 12345, 59990}) {
        bar->setValue(first);
        QTest::mouseDClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, 2));
        QCOMPARE(box.selectedText(), lines[bar->value()]);
    }
    const QImage shown = box.grab().toImage();
    QVERIFY(!shown.isNull());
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
