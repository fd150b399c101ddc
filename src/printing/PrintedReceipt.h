#pragma once

#include "Currency.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One line of a receipt: a book sold (or, on a return slip, copies of it taken back).
struct PrintedLine
{
    QString book;
    QString category;
    qint64 quantity = 0;
    Currency unitPrice;
    QString rate; // as the sale screen shows it, "85%"
    Currency amount;
};

// What a receipt or a return slip says, as printed. The shop's name, address
// and phone are the administrator's settings (ShopDetails); the rest is the
// sale or the return as recorded.
struct PrintedReceipt
{
    enum Kind { Sale, Return };
    Kind kind = Sale;

    QString shopName;
    QString shopAddress;
    QString shopPhone;

    QString number; // the receipt's number; on a return slip, the number of the return
    QDateTime time;
    QString clerk;
    QString member;
    QString level;
    QList<PrintedLine> lines;
    Currency total;

    QString payment;                // 现金, 银行卡…; empty when not recorded
    std::optional<Currency> given;  // for cash: what the member handed over
    std::optional<Currency> change; // and what went back
    QString thanks;

    // A sale made while the counter could not reach the server: the identity
    // the counter gave the basket. The receipt's number is then the local
    // copy's, not the one the server gives when the basket is sent, so the
    // receipt says so and carries the start of the identity instead, which
    // the server keeps with the receipt it records. Empty for every other.
    QString offlineIdentity;

    // A return slip: the receipt (or sale) the copies came from, why, and
    // the refund (total holds it too).
    QString saleNumber;
    QString reason;
    bool isVoid = false;
};
