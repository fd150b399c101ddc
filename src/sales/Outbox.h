#pragma once

#include "DbError.h"
#include "SaleCommit.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>

class clsCurrentDb;
class DbConnection;

// A counter's outbox: the baskets it sold while the server could not be
// reached, kept in a small SQLite file of its own beside the program until
// the server has recorded them. Each basket is one row, written and synced to
// the disk before the counter tells the clerk it is sold, in plain values: its
// lines with the prices and amounts the counter charged, the member, the
// payment, the user, the time and the identity the counter made for it. The
// rows keep the order they were sold in.
class Outbox
{
public:
    // One basket waiting in the outbox.
    struct Item
    {
        qint64 id = 0; // the order it was sold in
        BasketEntry entry;
        QString setAside; // why the server refused it; empty while it waits
    };

    // Opens the outbox file, making it when it is missing.
    static std::unique_ptr<Outbox> open(const QString &path, DbError *error);
    ~Outbox();
    Outbox(const Outbox &) = delete;
    Outbox &operator=(const Outbox &) = delete;

    // Keeps a basket sold at the counter, made a sent basket (BasketEntry::sent)
    // with the amounts of outcome, the counter's commit of it. It gets an
    // identity when it has none, and the time of now when it has none;
    // *identity (when given) receives it. True once the row is on the disk;
    // a basket whose identity is there already stays as it was kept.
    bool add(BasketEntry entry, const BasketOutcome &outcome, QString *identity, DbError *error);
    // The baskets in the order they were sold; with waitingOnly, without those
    // the server refused.
    bool items(QList<Item> *items, DbError *error, bool waitingOnly = true);
    // One basket by its row, set aside or not; *found is false when it is gone.
    bool item(qint64 id, Item *item, bool *found, DbError *error);
    // How many baskets wait to be sent (not counting those set aside).
    // *setAside (when given) gets how many the server refused.
    bool waiting(qint64 *count, DbError *error, qint64 *setAside = nullptr);
    // Whether a basket of this identity is in the outbox (set aside or not).
    bool contains(const QString &identity, bool *found, DbError *error);
    bool remove(qint64 id, DbError *error);
    // Takes several baskets out at once, in one transaction: one sync to the
    // disk for all of them.
    bool remove(const QList<qint64> &ids, DbError *error);
    // Keeps a basket the server refused out of the replay, with the reason, for
    // the administrator.
    bool setAside(qint64 id, const QString &reason, DbError *error);

    QString path() const;

    // A basket as the outbox stores it, and back; false for a text that is no
    // basket.
    static QByteArray toText(const BasketEntry &entry);
    static bool fromText(const QByteArray &text, BasketEntry *entry);

private:
    explicit Outbox(std::shared_ptr<DbConnection> connection);
    // A stored row (ID, 内容, 搁置原因) as an item; false, with the reason, for
    // a content that is no basket.
    bool readItem(const QVariantList &row, Item *item, DbError *error) const;
    std::shared_ptr<DbConnection> m_connection;
};

// How one replay of an outbox ended.
struct ReplayOutcome
{
    int recorded = 0;        // baskets the server recorded now
    int alreadyRecorded = 0; // baskets the server had already (sent before)
    int setAside = 0;        // baskets the server refused, kept aside
    int priceChanged = 0;    // recorded baskets marked for a changed price or rate
    int stockConflicts = 0;  // recorded baskets that sold copies the stock lacked
    // The replay stopped here: the server or the outbox failed; the basket it
    // stopped at and those after it wait in the outbox.
    DbError error;
    bool complete() const { return !error.isError(); }
};

// Sends the outbox's baskets to the server in the order they were sold, each
// in one transaction that first looks up its identity (CommitBasket), and
// takes each from the outbox once the server has it. A basket sent twice —
// after the counter was killed between the server's commit and the outbox's,
// after an answer lost at the commit, or from two copies of the outbox — is
// found by its identity and recorded once. The baskets the server has are
// taken from the outbox a few at a time (500 of them, or those of a second),
// not each with a sync of its own: one killed before its removal reached the
// disk is found on the server by its identity when it is sent again. Stops at
// the first failure of the server (a lost connection, an answer that did not
// come), after taking out those the server has: what is left is sent by the
// next replay.
ReplayOutcome ReplayOutbox(Outbox &outbox, clsCurrentDb &server);

// Sends once more a basket the server refused, once the administrator has put
// right what it lacked (the book or the member back on the server): the same
// commit as ReplayOutbox, so a basket the server has by now (sent from another
// copy of the outbox) is found by its identity and not recorded twice.
// Recorded, or found recorded, it leaves the outbox; refused again it stays
// aside with the server's new reason; a failure of the server leaves it as it
// was. A basket no longer in the outbox is an error of its own.
ReplayOutcome ResendSetAside(Outbox &outbox, clsCurrentDb &server, qint64 id);

// The administrator gives up a basket the server refused. What the member paid
// does not vanish without a record: its whole content (time, clerk, member,
// lines with copies and amounts, payment, the server's reason and the basket as
// the outbox kept it) is written to the trail of changes on the server
// (tblAudit: 删除 in table tblOutbox, by user) before the basket leaves the outbox. A
// basket the server holds by now is only taken out (*alreadyRecorded), with no
// record in the trail. False, with the reason, when either write failed; the
// basket is then still in the outbox.
bool GiveUpSetAside(Outbox &outbox, clsCurrentDb &server, qint64 id, const QString &user,
                    bool *alreadyRecorded, DbError *error);

// The total a basket's member paid: its lines' amounts as the counter charged them.
Currency BasketTotal(const BasketEntry &entry);
