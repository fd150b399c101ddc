/*
 * Turns baskets into JSON rows of a local SQLite table and later moves those rows onto the server.
 * A basket enters through add, which fills it with the charged amounts and an identity; items
 * reads the rows without a reason back in ID order, and ReplayOutbox passes each to CommitBasket
 * by way of sendOne. The column 搁置原因 is the state they all share: NULL means waiting, a text means
 * refused, and only ResendSetAside or GiveUpSetAside takes a refused row further. The outbox and
 * the server are separate databases with no common transaction, so the server's side is written
 * first and the local row deleted after it. A stop between the two leaves a row whose identity the
 * server already knows, which makes sending it again harmless.
 */
#include "Outbox.h"

#include "AuditTrail.h"
#include "DbConnection.h"
#include "ReadRow.h"
#include "clsCurrentDb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// Amounts as the text of their ten-thousandths: exact, whatever their size.
QJsonValue money(Currency value)
{
    // Text rather than a JSON number, because a JSON number is read as a double and would lose
    // exactness above 2^53. An amount of 12.50 is kept as "125000".
    return QString::number(value.units());
}

// Accepts only the text form that money writes. A missing field or a JSON number becomes an empty
// string here, fails the conversion and leaves *out untouched, so a damaged amount is never taken
// for zero.
bool readMoney(const QJsonValue &value, Currency *out)
{
    bool ok = false;
    const qint64 units = value.toString().toLongLong(&ok);
    if (ok)
        *out = Currency::fromUnits(units);
    return ok;
}

// Whole seconds only; toText and fromText must share this format or stored rows can no longer be
// read.
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// How one basket's commit on the server went.
enum class Sent { Recorded, SetAside, Stopped };

// One basket through the server's commit, counted into *result: refused, it is
// kept aside with the server's reason; a failure of the server or of the
// outbox stops there with the reason in result->error.
Sent sendOne(Outbox &outbox, clsCurrentDb &server, const Outbox::Item &item, ReplayOutcome *result)
{
    const BasketOutcome out = CommitBasket(server, item.entry);
    // A failure may carry only a message. It is then wrapped as DbError::Other, so that
    // result->error is set in both cases and complete() turns false.
    if (out.status == BasketOutcome::Failed) {
        // The server's answer decides nothing here: the basket stays, and
        // the next replay finds it recorded or not by its identity.
        result->error = out.error.isError() ? out.error : DbError{DbError::Other, out.message};
        return Sent::Stopped;
    }
    // Neither failed nor recorded means the server answered and refused. The basket is counted
    // only once its reason is stored; when that write fails the replay stops and the row stays as
    // it was.
    if (out.status != BasketOutcome::Recorded) {
        if (!outbox.setAside(item.id, out.message, &result->error))
            return Sent::Stopped;
        ++result->setAside;
        return Sent::SetAside;
    }
    // The price and stock marks are counted only for a basket recorded just now, so one that is
    // sent twice does not add to them again.
    if (out.alreadyRecorded) {
        ++result->alreadyRecorded;
    } else {
        ++result->recorded;
        result->priceChanged += out.priceChanged ? 1 : 0;
        result->stockConflicts += out.stockConflict ? 1 : 0;
    }
    return Sent::Recorded;
}

// Readable text of the lines for the audit record, joined with "；"; it is not parsed back, the
// exact content is stored beside it.
QString linesText(const BasketEntry &entry)
{
    QStringList lines;
    for (const BasketLine &line : entry.lines) {
        QString text = QStringLiteral("%1/%2 ×%3 单价%4 金额%5")
                           .arg(line.category, line.book)
                           .arg(line.quantity)
                           .arg(line.soldPrice.toMoneyText(), line.soldAmount.toMoneyText());
        if (!line.note.isEmpty())
            text += QStringLiteral("(%1)").arg(line.note);
        lines << text;
    }
    return lines.join(QStringLiteral("；"));
}

} // namespace

Outbox::Outbox(std::shared_ptr<DbConnection> connection)
    : m_connection(std::move(connection))
{}

Outbox::~Outbox() = default;

// The file's existence picks the mode, so a missing outbox is created and an existing one is
// opened as it is. Returns null when any step fails.
std::unique_ptr<Outbox> Outbox::open(const QString &path, DbError *error)
{
    const bool there = QFileInfo::exists(path);
    std::shared_ptr<DbConnection> connection = DbConnection::open(
        path, there ? DbConnection::OpenMode::Existing : DbConnection::OpenMode::Create, error);
    if (!connection)
        return nullptr;
    // The connection syncs every commit to the disk (synchronous FULL), in
    // write-ahead mode: one sync of the log per basket instead of the
    // journal's and the file's.
    DbStatement wal = connection->prepare(QStringLiteral("PRAGMA journal_mode = WAL"), error);
    if (!wal.isValid() || wal.step(error) != DbStatement::Row)
        return nullptr;
    wal = DbStatement();
    // AUTOINCREMENT never hands out a deleted row's ID again, so an ID still held by a caller
    // cannot come to mean another basket, and ordering by ID is the order of sale. The UNIQUE
    // identity is what the ON CONFLICT clause in add relies on.
    if (!connection->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tblOutbox (ID INTEGER PRIMARY "
                                         "KEY AUTOINCREMENT, 交易标识 TEXT NOT NULL UNIQUE, "
                                         "内容 TEXT NOT NULL, 搁置原因 TEXT)"),
                          {}, error))
        return nullptr;
    return std::unique_ptr<Outbox>(new Outbox(std::move(connection)));
}

QString Outbox::path() const
{
    return m_connection->path();
}

QByteArray Outbox::toText(const BasketEntry &entry)
{
    QJsonArray lines;
    for (const BasketLine &line : entry.lines)
        lines.append(QJsonObject{{QStringLiteral("category"), line.category},
                                 {QStringLiteral("book"), line.book},
                                 {QStringLiteral("quantity"), line.quantity},
                                 {QStringLiteral("note"), line.note},
                                 {QStringLiteral("price"), money(line.soldPrice)},
                                 {QStringLiteral("amount"), money(line.soldAmount)}});
    QJsonObject basket{{QStringLiteral("identity"), entry.identity},
                       {QStringLiteral("member"), entry.member},
                       {QStringLiteral("rate"), money(entry.soldRate)},
                       {QStringLiteral("date"), entry.date.toString(Qt::ISODate)},
                       {QStringLiteral("time"), entry.time.toString(TimeFormat)},
                       {QStringLiteral("user"), entry.user},
                       {QStringLiteral("payKind"), entry.payment.kind},
                       {QStringLiteral("lines"), lines}};
    // Left out when no amount was given, so that fromText can tell "not entered" from an amount of
    // zero.
    if (entry.payment.given)
        basket.insert(QStringLiteral("given"), money(*entry.payment.given));
    return QJsonDocument(basket).toJson(QJsonDocument::Compact);
}

// Reads into a local basket first, so a text that fails on an amount, the identity, the date or
// the time leaves *entry unchanged. Missing member, user or payKind fields are accepted and read
// as empty.
bool Outbox::fromText(const QByteArray &text, BasketEntry *entry)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return false;
    const QJsonObject basket = document.object();
    BasketEntry read;
    // The flag is not in the stored text: add marks every basket it keeps as sent, so it is simply
    // set again here.
    read.sent = true;
    read.identity = basket.value(QStringLiteral("identity")).toString();
    read.member = basket.value(QStringLiteral("member")).toString();
    read.date = QDate::fromString(basket.value(QStringLiteral("date")).toString(), Qt::ISODate);
    read.time = QTime::fromString(basket.value(QStringLiteral("time")).toString(), TimeFormat);
    read.user = basket.value(QStringLiteral("user")).toString();
    read.payment.kind = basket.value(QStringLiteral("payKind")).toString();
    if (basket.contains(QStringLiteral("given"))) {
        Currency given;
        if (!readMoney(basket.value(QStringLiteral("given")), &given))
            return false;
        read.payment.given = given;
    }
    if (!readMoney(basket.value(QStringLiteral("rate")), &read.soldRate) ||
        read.identity.isEmpty() || !read.date.isValid() || !read.time.isValid())
        return false;
    for (const QJsonValue &value : basket.value(QStringLiteral("lines")).toArray()) {
        const QJsonObject line = value.toObject();
        BasketLine made;
        made.category = line.value(QStringLiteral("category")).toString();
        made.book = line.value(QStringLiteral("book")).toString();
        made.quantity = line.value(QStringLiteral("quantity")).toInt();
        made.note = line.value(QStringLiteral("note")).toString();
        if (!readMoney(line.value(QStringLiteral("price")), &made.soldPrice) ||
            !readMoney(line.value(QStringLiteral("amount")), &made.soldAmount))
            return false;
        read.lines << made;
    }
    *entry = read;
    // A missing or empty list of lines also makes the text no basket, though *entry has been
    // overwritten by then.
    return !entry->lines.isEmpty();
}

// Takes the basket by value: the amounts, identity and time filled in here do not reach the
// caller's own copy, which learns the identity only through *identity.
bool Outbox::add(BasketEntry entry, const BasketOutcome &outcome, QString *identity, DbError *error)
{
    // The loop below pairs the lines by index, so both lists must have the same length; otherwise
    // a line would be kept without its charged amount.
    if (outcome.lines.size() != entry.lines.size())
        return SetDbError(error, DbError::Other,
                          QStringLiteral("这次交易的金额不完整,没有保存到待上传的交易中。"));
    entry.sent = true;
    entry.soldRate = outcome.rate;
    for (int i = 0; i < entry.lines.size(); ++i) {
        entry.lines[i].soldPrice = outcome.lines[i].unitPrice;
        entry.lines[i].soldAmount = outcome.lines[i].amount;
        entry.lines[i].shownAmount.reset();
    }
    // Has to come before the insert. Two baskets with an empty identity would collide on the
    // UNIQUE column, and the second would be dropped without an error.
    if (entry.identity.isEmpty())
        entry.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Cut to whole seconds, as the stored format is: 14:03:27.845 becomes 14:03:27. Only the time
    // is filled in; the date must be valid already, since fromText rejects a row without one.
    if (!entry.time.isValid()) {
        const QTime now = QTime::currentTime();
        entry.time = QTime(now.hour(), now.minute(), now.second());
    }
    // A basket kept once already (its commit at the counter ran again) stays
    // as it was.
    if (!m_connection->exec(QStringLiteral("INSERT INTO tblOutbox (交易标识, 内容) VALUES (?, ?) "
                                           "ON CONFLICT (交易标识) DO NOTHING"),
                            {entry.identity, QString::fromUtf8(toText(entry))}, error))
        return false;
    // Also set when the insert found the identity there already, so a repeated call reports the
    // same identity.
    if (identity)
        *identity = entry.identity;
    return true;
}

bool Outbox::items(QList<Item> *items, DbError *error, bool waitingOnly)
{
    items->clear();
    DbStatement select = m_connection->prepare(
        QStringLiteral("SELECT ID, 内容, 搁置原因 FROM tblOutbox%1 ORDER BY ID")
            .arg(waitingOnly ? QStringLiteral(" WHERE 搁置原因 IS NULL") : QString()),
        error);
    if (!select.isValid())
        return false;
    // An unreadable row makes the callback return false with the reason in error. *items may then
    // hold the rows before it, so it is of use only when the call succeeds.
    return ForEachRow(select, error, [&] {
        Item item;
        if (!readItem({select.rawValue(0), select.rawValue(1), select.rawValue(2)}, &item, error))
            return false;
        items->append(item);
        return true;
    });
}

bool Outbox::readItem(const QVariantList &row, Item *item, DbError *error) const
{
    // The row: ID, 内容, 搁置原因.
    item->id = row[0].toLongLong();
    // NULL becomes an empty string, which is how a waiting basket is recognised in an Item.
    item->setAside = row[2].toString();
    if (!fromText(row[1].toString().toUtf8(), &item->entry))
        return SetDbError(error, DbError::BadValue,
                          QStringLiteral("待上传的第 %1 笔交易无法读取,文件“%2”可能已损坏。")
                              .arg(item->id)
                              .arg(path()));
    return true;
}

// A missing row is not an error: the call returns true with *found false. False means that the
// read failed or the content is no basket.
bool Outbox::item(qint64 id, Item *item, bool *found, DbError *error)
{
    *found = false;
    QVariantList row;
    bool there = false;
    if (!ReadRow(*m_connection,
                 QStringLiteral("SELECT ID, 内容, 搁置原因 FROM tblOutbox WHERE ID = ?"), {id},
                 &row, &there, error))
        return false;
    if (!there)
        return true;
    if (!readItem(row, item, error))
        return false;
    *found = true;
    return true;
}

bool Outbox::waiting(qint64 *count, DbError *error, qint64 *setAside)
{
    QVariantList row;
    bool found = false;
    // count(column) skips NULLs, so one query gives both numbers: of 5 rows with 2 reasons, the
    // first column is 3 and the second 2.
    if (!ReadRow(
            *m_connection,
            QStringLiteral("SELECT count(*) - count(搁置原因), count(搁置原因) FROM tblOutbox"), {},
            &row, &found, error) ||
        !found)
        return false;
    *count = row[0].toLongLong();
    if (setAside)
        *setAside = row[1].toLongLong();
    return true;
}

bool Outbox::contains(const QString &identity, bool *found, DbError *error)
{
    QVariantList row;
    return ReadRow(*m_connection, QStringLiteral("SELECT 1 FROM tblOutbox WHERE 交易标识 = ?"),
                   {identity}, &row, found, error);
}

bool Outbox::remove(qint64 id, DbError *error)
{
    return m_connection->exec(QStringLiteral("DELETE FROM tblOutbox WHERE ID = ?"), {id}, error);
}

bool Outbox::remove(const QList<qint64> &ids, DbError *error)
{
    return m_connection->transaction(
        [&](DbError *err) {
            for (const qint64 id : ids) {
                if (!m_connection->exec(QStringLiteral("DELETE FROM tblOutbox WHERE ID = ?"), {id},
                                        err))
                    return false;
            }
            return true;
        },
        error);
}

// The row keeps its ID and content; the reason alone takes it out of the waiting ones. A later
// refusal overwrites the earlier reason.
bool Outbox::setAside(qint64 id, const QString &reason, DbError *error)
{
    return m_connection->exec(QStringLiteral("UPDATE tblOutbox SET 搁置原因 = ? WHERE ID = ?"),
                              {reason, id}, error);
}

ReplayOutcome ReplayOutbox(Outbox &outbox, clsCurrentDb &server)
{
    // A removal synced on its own costs about as much as the server's whole
    // transaction: the baskets the server has leave the outbox together, once
    // a batch is full or a second has passed, and always before the replay
    // returns. A kill loses at most the removals of one batch, and those
    // baskets are found on the server by their identities.
    constexpr int BatchSize = 500;
    // Looked at only after a basket has gone through, so a slow commit can make the interval
    // longer.
    constexpr qint64 BatchMs = 1000;
    ReplayOutcome result;
    QList<Outbox::Item> items;
    // The whole list is read before anything is sent, so deleting rows on the way does not disturb
    // the loop. A basket added during the replay waits for the next one.
    if (!outbox.items(&items, &result.error))
        return result;
    QList<qint64> sent;
    QElapsedTimer sinceRemoval;
    sinceRemoval.start();
    // The IDs are forgotten and the clock restarted only after the delete succeeded; until then
    // the list still names rows that are in the outbox.
    const auto removeSent = [&](DbError *error) {
        if (sent.isEmpty())
            return true;
        if (!outbox.remove(sent, error))
            return false;
        sent.clear();
        sinceRemoval.restart();
        return true;
    };
    for (const Outbox::Item &item : items) {
        const Sent step = sendOne(outbox, server, item, &result);
        if (step == Sent::Stopped) {
            DbError ignored; // the first failure is the one to report
            removeSent(&ignored);
            return result;
        }
        // A refused basket must not join the removals, as its row is what the administrator works
        // from.
        if (step == Sent::SetAside)
            continue;
        // Killed before this reaches the disk, the basket is sent again and
        // found by its identity.
        sent << item.id;
        // With 1200 quick baskets, 500 leave, then 500 more, and the last 200 after the loop. At
        // 0.3 seconds each the clock decides instead: the fourth basket reaches 1.2 seconds and
        // those four leave together.
        if ((sent.size() >= BatchSize || sinceRemoval.elapsed() >= BatchMs) &&
            !removeSent(&result.error))
            return result;
    }
    // Takes out the last partial batch. A failure here makes complete() false although the server
    // has every basket that was not refused; the next replay counts the leftover ones as
    // alreadyRecorded.
    removeSent(&result.error);
    return result;
}

namespace {

DbError goneError()
{
    return DbError{DbError::Refused, QStringLiteral("这笔销售已经不在本机待处理的销售中了。")};
}

} // namespace

ReplayOutcome ResendSetAside(Outbox &outbox, clsCurrentDb &server, qint64 id)
{
    ReplayOutcome result;
    Outbox::Item item;
    bool found = false;
    if (!outbox.item(id, &item, &found, &result.error))
        return result;
    if (!found) {
        result.error = goneError();
        return result;
    }
    // Only a recorded basket is deleted. If that delete fails, the counts already include the
    // basket and error is set as well; the row keeps its old reason, and sending it again finds it
    // by its identity.
    if (sendOne(outbox, server, item, &result) == Sent::Recorded)
        outbox.remove(id, &result.error);
    return result;
}

// Adds the stored amounts instead of multiplying price by quantity, so the total agrees with what
// each line was charged.
Currency BasketTotal(const BasketEntry &entry)
{
    Currency total;
    for (const BasketLine &line : entry.lines)
        total = total + line.soldAmount;
    return total;
}

bool GiveUpSetAside(Outbox &outbox, clsCurrentDb &server, qint64 id, const QString &user,
                    bool *alreadyRecorded, DbError *error)
{
    *alreadyRecorded = false;
    Outbox::Item item;
    bool found = false;
    if (!outbox.item(id, &item, &found, error))
        return false;
    if (!found) {
        *error = goneError();
        return false;
    }
    // Without a connection nothing has been written yet, and the basket stays set aside.
    DbConnection *connection = server.connection();
    if (!connection)
        return SetDbError(error, DbError::CannotOpen, server.lastError().message);
    const BasketEntry &entry = item.entry;
    RowChange change;
    change.kind = RowChange::Delete;
    change.table = QStringLiteral("tblOutbox");
    // The fields are listed for reading, and 内容 adds the full stored form. The amount received is
    // a null value when none was entered, which keeps it apart from zero.
    const QList<std::pair<QString, QVariant>> values = {
        {QStringLiteral("交易标识"), entry.identity},
        {QStringLiteral("卖书时间"), QDateTime(entry.date, entry.time)},
        {QStringLiteral("收银员"), entry.user},
        {QStringLiteral("会员名称"), entry.member},
        {QStringLiteral("等级打折率"), QVariant::fromValue(entry.soldRate)},
        {QStringLiteral("书籍"), linesText(entry)},
        {QStringLiteral("合计金额"), QVariant::fromValue(BasketTotal(entry))},
        {QStringLiteral("付款方式"), entry.payment.kind},
        {QStringLiteral("实收金额"),
         entry.payment.given ? QVariant::fromValue(*entry.payment.given) : QVariant()},
        {QStringLiteral("搁置原因"), item.setAside},
        {QStringLiteral("内容"), QString::fromUtf8(Outbox::toText(entry))},
    };
    // The two lists run in parallel: each value in before belongs to the column at the same
    // position.
    for (const auto &[column, value] : values) {
        change.columns << column;
        change.before << value;
    }
    // Taken outside the callback, so the record bears one moment however often the callback runs.
    const QDateTime now = QDateTime::currentDateTime();
    // The look-up and the record in one transaction: a basket that reached
    // the server meanwhile is not written off as given up.
    if (!connection->transaction(
            [&](DbError *err) {
                *alreadyRecorded = false;
                QVariantList row;
                if (!ReadRow(*connection,
                             QStringLiteral("SELECT 1 FROM tblBasketIdentity WHERE 交易标识 = ?"),
                             {entry.identity}, &row, alreadyRecorded, err))
                    return false;
                // A basket found on the server ends the transaction with success and no audit
                // record; otherwise the result of writing the record decides.
                return *alreadyRecorded || AuditTrail::Record(*connection, change, user, now, err);
            },
            error))
        return false;
    // Reached only after the server's transaction succeeded. Deleting first could lose the basket
    // without a trace if the audit record then failed.
    return outbox.remove(id, error);
}
