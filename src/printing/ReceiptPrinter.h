#pragma once

#include "PrintedReceipt.h"
#include "ReceiptSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>

class QLabel;
class QWidget;

// How the printing of one receipt ended.
struct PrintOutcome
{
    bool printed = false;
    QString message; // why not, in the program's words; empty when printed
    QString pdfPath; // the file written, when the counter prints to PDF
};

// Prints the receipt as output says, on the calling thread; it may wait on
// the printing system. A printer that is not there, or that takes no job, is
// told in the outcome; so is a PDF file that cannot be written.
PrintOutcome PrintReceiptNow(const PrintedReceipt &receipt, const ReceiptOutput &output);

// Where a receipt goes as a PDF file: in folder, named after its kind, its
// number and the time of printing, under a name no file has yet.
QString NewReceiptPdfPath(const QString &folder, const PrintedReceipt &receipt,
                          const QDateTime &time);

// Prints receipts away from the window's thread, one after another, so that
// neither a slow printer nor a missing one freezes the screen; the sale or
// return is recorded before its receipt is handed over here.
class ReceiptPrinter : public QObject
{
    Q_OBJECT

public:
    static ReceiptPrinter &instance();
    ~ReceiptPrinter() override;

    using Done = std::function<void(const PrintOutcome &)>;
    // Prints receipt as output says; done runs on this (the window's) thread
    // when it is printed or has failed, unless context is gone by then.
    void print(const PrintedReceipt &receipt, const ReceiptOutput &output, QObject *context,
               Done done);

    // Receipts handed over and not yet told.
    int pending() const { return m_pending; }

private:
    ReceiptPrinter();

    QThread m_thread;
    QObject *m_worker = nullptr;
    int m_pending = 0;
};

// Prints receipt as output says (this counter's settings unless given), and tells in the status bar
// of the main window that holds form how it goes: printing, printed (or
// written to which PDF file), or not printed and why, with the way to print it
// again. The label is the one named "lblReceipt" there.
void PrintReceiptFor(QWidget *form, const PrintedReceipt &receipt,
                     const ReceiptOutput &output = ReadReceiptOutput());

// The receipts' line in the status bar of the main window that holds form;
// null when it is in none.
QLabel *ReceiptStatusLabel(QWidget *form);
