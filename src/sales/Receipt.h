#pragma once

#include "Currency.h"
#include "DbError.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class clsCurrentDb;

// A receipt as it was recorded (CommitBasket): what a printed receipt, a
// reprint and the receipts list show.
struct ReceiptLine
{
    qint64 saleId = 0; // the tblBookSell row
    QString category;
    QString book;
    int quantity = 0;
    Currency unitPrice; // as sold, whatever the book costs now
    Currency rate;
    Currency amount;
    QString note;
};

struct Receipt
{
    qint64 id = 0; // the receipt's number
    QDateTime time;
    QString member;
    QString level; // the member's level at the sale
    QString user;  // the clerk
    Currency total;
    QString payKind; // empty when no payment was recorded
    // For a kind paid in cash, what was handed over and given back.
    std::optional<Currency> given;
    std::optional<Currency> change;
    QList<ReceiptLine> lines; // in the order they were sold
};

// Reads receipt id with its lines. False, with the reason, when the database
// fails; *found says whether there is such a receipt.
bool ReadReceipt(clsCurrentDb &db, qint64 id, Receipt *receipt, bool *found, DbError *error);

// The number of the receipt a sale line belongs to; 0 for a line sold before
// receipts were kept. -1, with the reason, when the database fails.
qint64 ReceiptOfSale(clsCurrentDb &db, qint64 saleId, DbError *error);

// A payment kind of tblPayKind; cash kinds take the amount handed over.
struct PayKind
{
    QString name;
    bool cash = false;
};

// The payment kinds in the order the shop keeps them. False, with the reason,
// when the database fails.
bool ReadPayKinds(clsCurrentDb &db, QList<PayKind> *kinds, DbError *error);
