/*
 * Builds printable receipts from recorded sales and returns and passes them to PrintReceiptFor. A
 * reprint starts from a sale line: ReprintSaleReceipt finds its receipt number,
 * PrintRecordedReceipt reads that receipt from the database, and PrintedFromRecorded adds the
 * shop's details. A return slip is built from the entry and its outcome, with the database asked
 * just for the number of the receipt sold on.
 */
#include "RecordedReceipts.h"

#include "Desktop.h"
#include "LookupField.h"
#include "Messages.h"
#include "Receipt.h"
#include "ReceiptPrinter.h"
#include "SaleAmount.h"
#include "SaleReturn.h"
#include "clsCurrentDb.h"

#include <QLabel>

namespace {

// Leaves out the line of thanks, which PrintedFromRecorded sets itself and a return slip does not
// take from the shop.
void withShop(PrintedReceipt *printed, const ShopDetails &shop)
{
    printed->shopName = shop.name;
    printed->shopAddress = shop.address;
    printed->shopPhone = shop.phone;
}

} // namespace

PrintedReceipt PrintedFromRecorded(const Receipt &recorded, const ShopDetails &shop)
{
    PrintedReceipt printed;
    withShop(&printed, shop);
    printed.thanks = shop.thanks;
    printed.number = QString::number(recorded.id);
    printed.time = recorded.time;
    printed.clerk = recorded.user;
    printed.member = recorded.member;
    printed.level = recorded.level;
    for (const ReceiptLine &line : recorded.lines)
        printed.lines << PrintedLine{line.book,
                                     line.category,
                                     line.quantity,
                                     line.unitPrice,
                                     RatePercentText(line.rate) + u'%',
                                     line.amount};
    printed.total = recorded.total;
    printed.payment = recorded.payKind;
    printed.given = recorded.given;
    printed.change = recorded.change;
    return printed;
}

PrintedReceipt PrintedFromReturn(const ReturnEntry &entry, const ReturnOutcome &outcome,
                                 qint64 receiptNumber, const ShopDetails &shop)
{
    PrintedReceipt printed;
    withShop(&printed, shop);
    printed.kind = PrintedReceipt::Return;
    printed.isVoid = entry.isVoid;
    printed.number = QString::number(outcome.returnId);
    // Zero (no receipt kept) and a negative number (the lookup failed) both end here: for sale 512
    // the slip reads "无(第 512 号销售)".
    printed.saleNumber = receiptNumber > 0 ? QString::number(receiptNumber)
                                           : QStringLiteral("无(第 %1 号销售)").arg(entry.saleId);
    // An entry without a valid time is printed with the present time.
    printed.time = entry.when.isValid() ? entry.when : QDateTime::currentDateTime();
    printed.clerk = entry.user;
    printed.member = outcome.line.member;
    // The unit price and rate are left empty; the refund is the line's amount and, as the slip has
    // a single line, also its total.
    printed.lines << PrintedLine{outcome.line.book, outcome.line.category,
                                 entry.quantity,    Currency(),
                                 QString(),         outcome.refund};
    printed.total = outcome.refund;
    printed.reason = entry.reason.trimmed();
    return printed;
}

void PrintRecordedReceipt(QWidget *form, clsCurrentDb &db, qint64 receiptId,
                          const QString &offlineIdentity)
{
    Receipt recorded;
    bool found = false;
    DbError error;
    if (!ReadReceipt(db, receiptId, &recorded, &found, &error) || !found) {
        // Without a main window around form there is no label, and the function returns without a
        // message.
        if (QLabel *label = ReceiptStatusLabel(form))
            label->setText(QStringLiteral("小票 %1 没有打印:%2。可以用“补打小票”再打印。")
                               .arg(receiptId)
                               .arg(found ? error.message : QStringLiteral("找不到这张小票")));
        return;
    }
    PrintedReceipt printed = PrintedFromRecorded(recorded, ReadShopDetails());
    // An identity passed by the caller takes precedence; the lookup below runs just when none was
    // given and the database is on its local copy.
    printed.offlineIdentity = offlineIdentity;
    // Printed again while offline: every receipt of the local copy is a basket
    // sold offline, and the copy keeps its identity beside it.
    if (printed.offlineIdentity.isEmpty() && db.isOnCopy())
        printed.offlineIdentity =
            LookupField(db, QStringLiteral("交易标识"), QStringLiteral("tblBasketIdentity"),
                        QStringLiteral("小票ID=?"), {receiptId});
    PrintReceiptFor(form, printed);
}

void ReprintSaleReceipt(QWidget *form, clsCurrentDb &db, qint64 saleId)
{
    DbError error;
    const qint64 receipt = ReceiptOfSale(db, saleId, &error);
    // ReceiptOfSale answers in three ways: negative when reading failed, with the reason in error,
    // zero when the sale has no receipt, and otherwise the receipt's number.
    if (receipt < 0) {
        ShowMessage(QStringLiteral("无法读取这笔销售的小票:") + error.message,
                    Desktop::Information);
        return;
    }
    if (receipt == 0) {
        ShowMessage(
            QStringLiteral("第 %1 号销售是在记录小票之前卖出的,没有小票可以补打。").arg(saleId),
            Desktop::Information);
        return;
    }
    PrintRecordedReceipt(form, db, receipt);
}

void PrintReturnSlip(QWidget *form, clsCurrentDb &db, const ReturnEntry &entry,
                     const ReturnOutcome &outcome)
{
    DbError error;
    // The slip names the receipt the copies were sold on; one that cannot be
    // read leaves the sale's own number on the slip.
    const qint64 receipt = ReceiptOfSale(db, entry.saleId, &error);
    // A failed lookup does not stop the slip; the negative number goes on to PrintedFromReturn,
    // which prints the sale's number instead.
    PrintReceiptFor(form, PrintedFromReturn(entry, outcome, receipt, ReadShopDetails()));
}
