/*
 * Turns a finished receipt into paper or a PDF file without holding up the window. PrintReceiptFor
 * writes a progress text into the status bar and hands the receipt to the shared ReceiptPrinter,
 * which posts the job to a worker object living in its own thread. There PrintReceiptNow draws it,
 * and the outcome is posted back to the thread of the ReceiptPrinter, where the label is updated.
 * The pending count and the label are touched on that thread alone, so neither needs a lock.
 */
#include "ReceiptPrinter.h"

#include "PrinterChoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPrinter>
#include <QStatusBar>

namespace {

QString kindName(const PrintedReceipt &receipt)
{
    if (receipt.kind == PrintedReceipt::Sale)
        return QStringLiteral("小票");
    return receipt.isVoid ? QStringLiteral("作废单") : QStringLiteral("退货单");
}

} // namespace

QString NewReceiptPdfPath(const QString &folder, const PrintedReceipt &receipt,
                          const QDateTime &time)
{
    // With number 15 sold at 09:30:05 on 2024-05-01 the file is "小票 15 2024-05-01 093005.pdf"; if
    // that exists, " (2)" is added before the extension, then " (3)", until a name is free.
    QString number = receipt.number;
    // Characters no file name may hold on the shop's desktops.
    for (QChar &c : number) {
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = u'_';
    }
    const QString stem =
        QStringLiteral("%1 %2 %3")
            .arg(kindName(receipt), number.trimmed(), time.toString(u"yyyy-MM-dd HHmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).pdf").arg(stem).arg(n));
    return path;
}

PrintOutcome PrintReceiptNow(const PrintedReceipt &receipt, const ReceiptOutput &output)
{
    PrintOutcome outcome;
    const auto paint = [&](QPrinter &printer) {
        return PaintReceipt(printer, receipt, output.paper);
    };
    if (output.toPdf) {
        const QString path =
            NewReceiptPdfPath(output.pdfFolder, receipt, QDateTime::currentDateTime());
        // The path is reported only after a successful write, because PrintReceiptFor takes a
        // filled pdfPath to mean a PDF was made.
        outcome.printed = WritePdfFile(path, paint, &outcome.message);
        if (outcome.printed)
            outcome.pdfPath = path;
        return outcome;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!ChoosePrinter(printer, output.printer, &outcome.message))
        return outcome;
    if (!paint(printer)) {
        outcome.message = QStringLiteral("打印机“%1”没有接受这张%2")
                              .arg(printer.printerName(), kindName(receipt));
        return outcome;
    }
    outcome.printed = true;
    return outcome;
}

ReceiptPrinter &ReceiptPrinter::instance()
{
    // The QPointer turns null when the application deletes its child, so no dangling pointer is
    // left here. The first call must come from the application's thread, since Qt refuses a parent
    // living in another thread.
    static QPointer<ReceiptPrinter> printer;
    if (!printer) {
        printer = new ReceiptPrinter;
        // Goes with the application, which waits for the receipt being printed.
        printer->setParent(QCoreApplication::instance());
    }
    return *printer;
}

ReceiptPrinter::ReceiptPrinter()
{
    m_thread.setObjectName(QStringLiteral("ReceiptPrinter"));
    // The worker has no parent because Qt does not move an object with a parent to another thread;
    // deleteLater on finished frees it instead.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

ReceiptPrinter::~ReceiptPrinter()
{
    // The thread must have ended before m_thread is destroyed, and the running job still uses this
    // object to post its outcome.
    m_thread.quit();
    m_thread.wait();
}

void ReceiptPrinter::print(const PrintedReceipt &receipt, const ReceiptOutput &output,
                           QObject *context, Done done)
{
    ++m_pending;
    QPointer<QObject> told(context);
    // The captures are copies, as the job runs after print has returned. The worker handles its
    // queued calls in the order they were posted.
    QMetaObject::invokeMethod(m_worker, [this, receipt, output, told, done] {
        const PrintOutcome outcome = PrintReceiptNow(receipt, output);
        QMetaObject::invokeMethod(
            this,
            [this, outcome, told, done] {
                // Counted down even when context is gone, and before done runs, so pending()
                // called from done no longer includes this receipt. A null context counts as gone.
                --m_pending;
                if (told)
                    done(outcome);
            },
            Qt::QueuedConnection);
    });
}

QLabel *ReceiptStatusLabel(QWidget *form)
{
    auto *main = form ? qobject_cast<QMainWindow *>(form->window()) : nullptr;
    if (!main)
        return nullptr;
    // Looking the label up by name first lets later receipts reuse it instead of adding another.
    auto *label = main->statusBar()->findChild<QLabel *>(QStringLiteral("lblReceipt"));
    if (!label) {
        label = new QLabel(main->statusBar());
        label->setObjectName(QStringLiteral("lblReceipt"));
        main->statusBar()->addWidget(label);
        main->statusBar()->show();
    }
    return label;
}

void PrintReceiptFor(QWidget *form, const PrintedReceipt &receipt, const ReceiptOutput &output)
{
    const QString what = QStringLiteral("%1 %2").arg(kindName(receipt), receipt.number);
    QPointer<QLabel> label = ReceiptStatusLabel(form);
    if (label)
        label->setText(QStringLiteral("正在打印%1…").arg(what));
    ReceiptPrinter::instance().print(
        receipt, output, form, [label, what](const PrintOutcome &outcome) {
            if (!label)
                return;
            if (!outcome.printed)
                label->setText(QStringLiteral("%1 没有打印:%2。可以用“补打小票”再打印。")
                                   .arg(what, outcome.message));
            else if (!outcome.pdfPath.isEmpty())
                label->setText(QStringLiteral("%1 已存为 PDF 文件: %2")
                                   .arg(what, QDir::toNativeSeparators(outcome.pdfPath)));
            else
                label->setText(QStringLiteral("%1 已打印。").arg(what));
        });
}
