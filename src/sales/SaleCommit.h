#pragma once

#include "Currency.h"
#include "DbError.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>

#include <optional>

class clsCurrentDb;

// What the clerk entered for one sale. The texts are used as they stand (not
// trimmed), as the database compares them: letter case ignored.
struct SaleEntry
{
    QString member;
    QString category;
    QString book;
    int quantity = 0;
    QDate date;
    // The time of day recorded with the date; the local clock's at the commit
    // when empty, whatever the date.
    QTime time;
    QString note;
    QString user; // the logged-in user's name
    // The amount the screen showed and the clerk confirmed; when the amount
    // computed from the file differs, nothing is written and the outcome says
    // AmountChanged. nullopt: no comparison.
    std::optional<Currency> shownAmount;
};

// How one CommitSale ended. On every status but Recorded nothing was written.
struct SaleOutcome
{
    enum Status {
        Recorded,
        Refused,       // an entry does not fit what the file holds; message says which
        AmountChanged, // a price or rate changed since the screen computed the amount
        Failed,        // the database failed (busy, disk full, read-only); error says why
    };
    // The entry a refusal is about, for the screen's focus.
    enum Field { NoField, Member, Book, Quantity };

    Status status = Failed;
    Field field = NoField;
    QString message; // for the person, in the program's words; empty when Recorded

    // What the file held inside the transaction, as far as it was read.
    QString level;
    QString group;
    Currency rate;
    Currency unitPrice;
    qint64 stockBefore = 0;
    Currency amount; // the amount recorded (or that would be)

    qint64 saleId = 0; // the new tblBookSell row
    DbError error;
};

// One line of a basket: a quantity of one book, with the amount the screen
// showed for it (nullopt: no comparison).
struct BasketLine
{
    QString category;
    QString book;
    int quantity = 0;
    QString note;
    std::optional<Currency> shownAmount;
    // For a basket sent from a counter's outbox (BasketEntry::sent): the unit
    // price and the amount the counter charged, which are recorded as they are.
    Currency soldPrice = {};
    Currency soldAmount = {};
};

// How the member paid: a kind of tblPayKind by its name, and for a kind paid
// in cash the amount handed over. No kind: the receipt records none.
struct Payment
{
    QString kind;
    std::optional<Currency> given;
};

// A whole sale to one member: its lines, the payment, who sold it and when.
// Needs no screen: a sale replayed later is described the same way.
struct BasketEntry
{
    QString member;
    QList<BasketLine> lines;
    Payment payment;
    QDate date;
    QTime time; // the local clock's at the commit when empty
    QString user;
    // The identity the counter made for the basket (a UUID), or empty. A
    // basket with an identity is recorded once: committed again, it finds the
    // receipt it became and writes nothing.
    QString identity;
    // The basket was sold at a counter away from the server and is sent from
    // its outbox now. The member paid what the counter charged: the lines'
    // soldPrice and soldAmount and soldRate are recorded, and a price or rate
    // that differs now marks the basket (priceChanged) instead of refusing it.
    // Copies the stock no longer has are recorded too, each short line with a
    // 离线冲突 movement before its sale's (stockConflict).
    bool sent = false;
    Currency soldRate;
};

// How one CommitBasket ended. On every status but Recorded nothing was written.
struct BasketOutcome
{
    using Status = SaleOutcome::Status;
    static constexpr Status Recorded = SaleOutcome::Recorded;
    static constexpr Status Refused = SaleOutcome::Refused;
    static constexpr Status AmountChanged = SaleOutcome::AmountChanged;
    static constexpr Status Failed = SaleOutcome::Failed;
    // The entry a refusal is about: the member, a line's book or quantity
    // (line says which), or the payment.
    enum Field { NoField, Member, Book, Quantity, Pay };

    // What each line found and recorded (or would), in the order of the lines.
    struct Line
    {
        Currency unitPrice;
        qint64 stockBefore = 0;
        Currency amount;
        qint64 saleId = 0;
    };

    Status status = Failed;
    Field field = NoField;
    int line = -1; // the index of the line refused; -1 for none
    QString message;

    QString level;
    QString group;
    Currency rate;
    QList<Line> lines;
    Currency total;
    QString payKind;   // as tblPayKind names it; empty without a payment
    bool cash = false; // the payment kind is paid in cash
    Currency change;   // what a cash payment gets back

    qint64 receiptId = 0; // the new tblReceipt row
    // The basket's identity was recorded before: receiptId is that receipt's,
    // and nothing was written now.
    bool alreadyRecorded = false;
    bool priceChanged = false;  // a sent basket: see BasketEntry::sent
    bool stockConflict = false; // a sent basket sold copies the stock lacked
    DbError error;
};

// The question before a sale: "确定结算这次交易?" and, in the same box, the
// member, the book, the quantity and the amount it will record, and the day
// when it is not today.
QString SaleConfirmationText(const SaleEntry &entry, Currency amount, const QDate &today);

// The question before a sale of a basket: "确定结算这次交易?" and the member,
// each line with its quantity and amount, the total, and the day when it is
// not today.
QString BasketConfirmationText(const BasketEntry &entry, const QList<Currency> &amounts,
                               Currency total, const QDate &today);

// "库里没有“category”类的书籍“book”": the screen's look-up and the sale say so.
QString NoSuchBookText(const QString &category, const QString &book);

// Records one sale as one BEGIN IMMEDIATE transaction: reads the member's level,
// group and rate, and the book's price and stock, by the entered texts; refuses
// a member, rate or book that is missing and a stock that is short; then adds
// the tblSellCount row, inserts the tblBookSell row with the amount computed
// here (SaleAmount) at the date entered with the time of day of the commit,
// and reduces the stock of that book. All or nothing, also
// with several copies of the program selling from one file at once.
SaleOutcome CommitSale(clsCurrentDb &db, const SaleEntry &entry);

// Records a basket as one BEGIN IMMEDIATE transaction: the member's level,
// group and rate are read once; each line is checked and written as a sale of
// that one line is (CommitSale), its tblSellCount and tblBookSell rows and its
// stock; then the receipt with the lines' total and the payment, and the
// receipt's lines. A line refused refuses the basket, and the message names the
// line when there are several; a line whose amount changed since the screen
// showed it gives AmountChanged with every line's new amount. A payment kind
// that is not in tblPayKind, or cash that does not cover the total, is refused.
// A basket with an identity first looks it up in tblBasketIdentity and writes
// it there with its receipt, in the same transaction.
//
// beforeCommit, when given, runs once everything of the basket is written and
// before the transaction commits, with the outcome as it stands then (a basket
// found recorded before writes nothing and does not call it). False from it,
// with *error set, undoes the whole basket. A file busy at the commit runs
// the work again, and so beforeCommit too.
using BeforeBasketCommit = std::function<bool(const BasketOutcome &, DbError *)>;
BasketOutcome CommitBasket(clsCurrentDb &db, const BasketEntry &entry,
                           const BeforeBasketCommit &beforeCommit = {});
