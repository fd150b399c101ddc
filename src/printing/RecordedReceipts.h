#pragma once

#include "PrintedReceipt.h"
#include "ReceiptSettings.h"

class QWidget;
class clsCurrentDb;
struct Receipt;
struct ReturnEntry;
struct ReturnOutcome;

// The receipt of a recorded sale as it is printed, with the shop's details.
PrintedReceipt PrintedFromRecorded(const Receipt &recorded, const ShopDetails &shop);

// The return slip of a recorded return or void: the copies taken back and the refund.
PrintedReceipt PrintedFromReturn(const ReturnEntry &entry, const ReturnOutcome &outcome,
                                 qint64 receiptNumber, const ShopDetails &shop);

// Reads receipt receiptId and prints it as this counter's settings say
// (PrintReceiptFor); the status bar of the main window that holds form tells
// how it goes, also when the receipt cannot be read. A basket sold while the
// counter was offline passes its identity: its receipt is read from the local
// copy and marked as not yet on the server (PrintedReceipt::offlineIdentity);
// so is every receipt printed again while the counter is offline.
void PrintRecordedReceipt(QWidget *form, clsCurrentDb &db, qint64 receiptId,
                          const QString &offlineIdentity = QString());

// 补打小票 for a sale line: prints again the receipt the line belongs to. A
// line sold before receipts were kept has none, which is told.
void ReprintSaleReceipt(QWidget *form, clsCurrentDb &db, qint64 saleId);

// Prints the slip of a return just recorded.
void PrintReturnSlip(QWidget *form, clsCurrentDb &db, const ReturnEntry &entry,
                     const ReturnOutcome &outcome);
