/*
 * Records a sale of one or more books to a member, and words the question the clerk confirms
 * beforehand. CommitSale wraps a single sale as a one-line basket, so CommitBasket holds the rules
 * for both. Its work runs under RunCommitWork in a fixed order: look for an earlier recording,
 * read member and rate, check and price each line, check the payment, and only then write sales,
 * stock, receipt and identity. A basket with entry.sent set was already sold at a counter, so its
 * prices stand and differences from the file are flagged instead of refused.
 */
#include "SaleCommit.h"

#include "LevelRate.h"

#include "CommitWork.h"
#include "FieldValue.h"
#include "NameFold.h"
#include "ReadRow.h"
#include "SaleAmount.h"
#include "StockLedger.h"

#include <QDateTime>
#include <QHash>
#include <QVariantList>

QString NoSuchBookText(const QString &category, const QString &book)
{
    return QStringLiteral("库里没有“%1”类的书籍“%2”").arg(category, book);
}

QString SaleConfirmationText(const SaleEntry &entry, Currency amount, const QDate &today)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = QStringLiteral("确定结算这次交易?") + lineEnd + lineEnd +
                   QStringLiteral("会员: ") + entry.member + lineEnd + QStringLiteral("书籍: ") +
                   entry.book + QStringLiteral(" (") + entry.category + u')' + lineEnd +
                   QStringLiteral("数量: %1 本").arg(entry.quantity) + lineEnd +
                   QStringLiteral("应收金额: ") + amount.toMoneyText() + QStringLiteral(" 元");
    // The date is named only when it differs from today, so that a backdated sale stands out
    // before it is confirmed.
    if (entry.date != today)
        text += lineEnd + QStringLiteral("卖书时间: ") + entry.date.toString(ShortDateFormat()) +
                QStringLiteral(" (不是今天)");
    return text;
}

QString BasketConfirmationText(const BasketEntry &entry, const QList<Currency> &amounts,
                               Currency total, const QDate &today)
{
    const QString lineEnd = QStringLiteral("\r\n");
    QString text = QStringLiteral("确定结算这次交易?") + lineEnd + lineEnd +
                   QStringLiteral("会员: ") + entry.member + lineEnd;
    // The amounts run parallel to entry.lines; value(i) yields a default Currency where the list
    // is shorter, instead of reading past its end.
    for (int i = 0; i < entry.lines.size(); ++i) {
        const BasketLine &line = entry.lines[i];
        text += QStringLiteral("%1. %2 (%3) %4 本 %5 元")
                    .arg(i + 1)
                    .arg(line.book, line.category)
                    .arg(line.quantity)
                    .arg(amounts.value(i).toMoneyText()) +
                lineEnd;
    }
    text += QStringLiteral("合计: ") + total.toMoneyText() + QStringLiteral(" 元");
    if (entry.date != today)
        text += lineEnd + QStringLiteral("卖书时间: ") + entry.date.toString(ShortDateFormat()) +
                QStringLiteral(" (不是今天)");
    return text;
}

namespace {

// The line a message is about, when the basket has several: "第 2 行“围城”:".
QString lineName(const BasketEntry &entry, int line)
{
    // A basket of one line needs no line name, so its messages read the same as those of a single
    // sale.
    if (entry.lines.size() < 2)
        return QString();
    return QStringLiteral("第 %1 行“%2”:").arg(line + 1).arg(entry.lines[line].book);
}

// Notes the zero-based line at fault beside the field, so that the caller can lead the clerk to
// it. It passes on RefuseCommit's result, which lets a check refuse and leave the work in one
// return statement.
template<typename Field>
bool refuseLine(DbError *error, BasketOutcome *out, int line, Field field, const QString &message)
{
    out->line = line;
    return RefuseCommit(error, out, field, message);
}

} // namespace

// Sets no payment, identity or sent mark on the basket, so the sale is checked against the current
// price, rate and stock. The outcome is then copied back field by field, with the basket's only
// line spread over the result.
SaleOutcome CommitSale(clsCurrentDb &db, const SaleEntry &entry)
{
    BasketEntry basket;
    basket.member = entry.member;
    basket.lines = {{entry.category, entry.book, entry.quantity, entry.note, entry.shownAmount}};
    basket.date = entry.date;
    basket.time = entry.time;
    basket.user = entry.user;
    const BasketOutcome out = CommitBasket(db, basket);

    SaleOutcome result;
    result.status = out.status;
    switch (out.field) {
    case BasketOutcome::Member:
        result.field = SaleOutcome::Member;
        break;
    case BasketOutcome::Book:
        result.field = SaleOutcome::Book;
        break;
    case BasketOutcome::Quantity:
        result.field = SaleOutcome::Quantity;
        break;
    // A single sale passes no payment on, so a payment refusal has no field of its own to point to
    // here.
    case BasketOutcome::NoField:
    case BasketOutcome::Pay:
        result.field = SaleOutcome::NoField;
        break;
    }
    result.message = out.message;
    result.level = out.level;
    result.group = out.group;
    result.rate = out.rate;
    // The list is empty when the basket was refused before the work began, for example for a
    // quantity of 0; the result's price, amount and sale ID then keep their defaults.
    if (!out.lines.isEmpty()) {
        result.unitPrice = out.lines[0].unitPrice;
        result.stockBefore = out.lines[0].stockBefore;
        result.amount = out.lines[0].amount;
        result.saleId = out.lines[0].saleId;
    }
    result.error = out.error;
    return result;
}

// Checks what needs no database first, then hands the rest to RunCommitWork as one piece of work.
// The work may run more than once, so its totals and lists are locals that start afresh with each
// run, and what it finds goes into attempt. The caller learns the result from status, with field
// and line naming the place of a refusal.
BasketOutcome CommitBasket(clsCurrentDb &db, const BasketEntry &entry,
                           const BeforeBasketCommit &beforeCommit)
{
    BasketOutcome result;
    if (entry.lines.isEmpty()) {
        result.status = BasketOutcome::Refused;
        result.message = QStringLiteral("没有要卖的书籍,本次交易失败！");
        return result;
    }
    // Checked for sent baskets too, and before any query. The upper bound is the 16-bit limit of
    // MaxSaleQuantity: 32767 passes and 32768 is refused.
    for (int i = 0; i < entry.lines.size(); ++i) {
        const int quantity = entry.lines[i].quantity;
        if (quantity < 1 || quantity > MaxSaleQuantity) {
            result.status = BasketOutcome::Refused;
            result.field = BasketOutcome::Quantity;
            result.line = i;
            result.message = lineName(entry, i) +
                             QStringLiteral("书籍数量必须是 1 到 %1 之间的整数,本次交易失败！")
                                 .arg(MaxSaleQuantity);
            return result;
        }
    }
    // Taken once: a file busy at the commit runs the work again at the same time.
    const QTime time = entry.time.isValid() ? entry.time : QTime::currentTime();
    // Cut to whole seconds; the sale rows and the receipt all carry this same moment.
    const QDateTime when(entry.date, QTime(time.hour(), time.minute(), time.second()));
    const CommitTexts texts{QStringLiteral("本次交易失败,没有保存:%1"),
                            QStringLiteral("交易没有完成。")};
    // Returns true when the basket may stand and false with the reason in error. Reads and checks
    // come before the first INSERT; keep new checks above the writing loop.
    const auto work = [&](DbConnection &connection, BasketOutcome &attempt, DbError *error) {
        QVariantList row;
        bool found = false;
        // Sized up front, so that index i means the same line in entry.lines, in attempt.lines and
        // in the lists built below.
        attempt.lines.resize(entry.lines.size());

        // A basket that carries an identity can arrive twice. The second time its receipt is found
        // here and reported as Recorded without another write; the lines then hold no prices or
        // sale IDs, and beforeCommit is not called.
        if (!entry.identity.isEmpty()) {
            if (!ReadRow(connection,
                         QStringLiteral("SELECT 小票ID FROM tblBasketIdentity WHERE 交易标识 = ?"),
                         {entry.identity}, &row, &found, error))
                return false;
            if (found) {
                attempt.status = BasketOutcome::Recorded;
                attempt.alreadyRecorded = true;
                attempt.receiptId = row[0].toLongLong();
                return true;
            }
        }

        if (!ReadRowByName(connection,
                           QStringLiteral("SELECT 会员等级, 会员单位, 会员名称 FROM tblMember"),
                           {QStringLiteral("会员名称")}, {entry.member},
                           QStringLiteral(" ORDER BY ID LIMIT 1"), &row, &found, error))
            return false;
        if (!found)
            return RefuseCommit(
                error, &attempt, BasketOutcome::Member,
                QStringLiteral("库里没有会员“%1”,本次交易失败！请从列表中选择会员。")
                    .arg(entry.member));
        attempt.level = row[0].toString();
        attempt.group = row[1].toString();
        // Recorded so that the file finds the member by it (see NameToRecord).
        const QString member = NameToRecord(entry.member, row[2].toString());

        // The rate hangs on the member's level, not on the member, so the level read above must be
        // known first.
        if (!ReadRowByName(connection, QStringLiteral("SELECT 等级打折率 FROM tblStep"),
                           {QStringLiteral("等级名称")}, {attempt.level},
                           QStringLiteral(" ORDER BY ID LIMIT 1"), &row, &found, error))
            return false;
        // For a sent basket a missing level or an empty rate is only a changed price, while for a
        // sale made now it is a refusal, since there would be nothing to charge by.
        if (entry.sent) {
            // The member paid at the counter's rate, whatever the level holds now.
            attempt.priceChanged = !found || row[0].isNull() ||
                                   Currency::fromUnits(row[0].toLongLong()) != entry.soldRate;
            attempt.rate = entry.soldRate;
        } else if (!found || row[0].isNull())
            return RefuseCommit(
                error, &attempt, BasketOutcome::Member,
                QStringLiteral(
                    "会员“%1”的会员类型“%2”没有折率,本次交易失败！请先在会员类别中输入折率。")
                    .arg(entry.member, attempt.level));
        if (!entry.sent)
            attempt.rate = Currency::fromUnits(row[0].toLongLong());
        // A rate stored before the rule held (95 typed for 九五折) would charge
        // many times the price; one below zero would pay the member.
        if (!entry.sent && !IsValidRate(attempt.rate))
            return RefuseCommit(error, &attempt, BasketOutcome::Member,
                                QStringLiteral("会员类型“%1”的折率是 %2,本次交易失败！%3。"
                                               "请先在会员类别中改正折率。")
                                    .arg(attempt.level, attempt.rate.toString(), RateRuleText()));

        // Each line checked as the sale of that one line, against what the
        // file holds and what the earlier lines take of the same book; nothing
        // is written before every line has passed, so that a refused basket
        // uses up no numbers on a server.
        QStringList changedLines;
        // Summed in Currency's raw units, so that the overflow check works on plain 64-bit
        // integers.
        qint64 total = 0;
        // Holds one entry per line, read again by index in the writing loop; each path through the
        // loop that accepts a line has to append to it.
        QList<qint64> bookIds;
        // Keyed by the book's ID and not by its name, so lines that reach the same row are counted
        // together however they spell it.
        QHash<qint64, qint64> taken; // copies of a book the earlier lines take
        QList<qint64> lacking;       // the copies of each line the stock lacks (sent only)
        QList<std::pair<QString, QString>> recorded(entry.lines.size()); // category and book
        for (int i = 0; i < entry.lines.size(); ++i) {
            const BasketLine &line = entry.lines[i];
            BasketOutcome::Line &done = attempt.lines[i];
            const QString named = lineName(entry, i);
            if (!ReadRowByName(
                    connection,
                    QStringLiteral(
                        "SELECT ID, 书籍单价, 书籍数量, 书籍类别, 书籍名称 FROM tblBook"),
                    {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")},
                    {line.category, line.book}, QStringLiteral(" ORDER BY ID LIMIT 1"), &row,
                    &found, error))
                return false;
            if (!found)
                return refuseLine(error, &attempt, i, BasketOutcome::Book,
                                  named + NoSuchBookText(line.category, line.book) +
                                      QStringLiteral(",本次交易失败！"));
            const qint64 bookId = row[0].toLongLong();
            recorded[i] = {NameToRecord(line.category, row[3].toString()),
                           NameToRecord(line.book, row[4].toString())};
            if (entry.sent) {
                // Sold at the counter's price; the book's price and stock now
                // only mark the basket.
                const std::optional<Currency> now =
                    row[1].isNull()
                        ? std::nullopt
                        : SaleAmount(line.quantity, Currency::fromUnits(row[1].toLongLong()),
                                     attempt.rate);
                // Once set, the flag stays set for the whole basket. A book without a price now,
                // or an amount beyond the money range, counts as changed as well.
                attempt.priceChanged = attempt.priceChanged || !now || *now != line.soldAmount;
                done.unitPrice = line.soldPrice;
                done.amount = line.soldAmount;
                // With 5 in stock, a first line of 4 lacks nothing and takes 4. A second line of 3
                // then finds 1, lacks 2 and takes only the 1 that is there, so a third line finds
                // 0 and lacks just its own copies.
                done.stockBefore = row[2].toLongLong() - taken.value(bookId);
                const qint64 lack = qMax<qint64>(0, line.quantity - done.stockBefore);
                attempt.stockConflict = attempt.stockConflict || lack > 0;
                lacking << lack;
                // Even a sent basket is refused here, because a total that does not fit cannot be
                // stored on the receipt.
                if (__builtin_add_overflow(total, done.amount.units(), &total))
                    return refuseLine(
                        error, &attempt, i, BasketOutcome::Quantity,
                        named + QStringLiteral("应收金额超出了能保存的范围,本次交易失败！"));
                taken[bookId] += line.quantity - lack;
                bookIds << bookId;
                continue;
            }
            // An empty price is refused but a price of 0 passes, so a book can be given away;
            // below, a negative price is refused too.
            if (row[1].isNull())
                return refuseLine(
                    error, &attempt, i, BasketOutcome::Book,
                    named + QStringLiteral("书籍“%1”没有单价,本次交易失败！").arg(line.book));
            done.unitPrice = Currency::fromUnits(row[1].toLongLong());
            if (done.unitPrice < Currency())
                return refuseLine(error, &attempt, i, BasketOutcome::Book,
                                  named + QStringLiteral("书籍“%1”的单价 %2 小于 0,本次交易失败！"
                                                         "请先在书籍入库中改正单价。")
                                              .arg(line.book, done.unitPrice.toString()));
            // Stock left after the earlier lines: with 5 copies, a first line of 3 leaves 2, so a
            // second line of 3 for the same book is refused although 5 would cover it alone.
            done.stockBefore = row[2].toLongLong() - taken.value(bookId);
            if (done.stockBefore < line.quantity)
                return refuseLine(error, &attempt, i, BasketOutcome::Quantity,
                                  named + QStringLiteral("售书数量大于库存数(现有库存 %1 本), "
                                                         "本次交易失败！请购买对应书籍入库。")
                                              .arg(done.stockBefore));

            // At 20.50 and a rate of 0.85 one copy costs 17.425, so 3 copies come to 52.275.
            const std::optional<Currency> amount =
                SaleAmount(line.quantity, done.unitPrice, attempt.rate);
            // The order matters: the amount is added only once it is known to exist.
            if (!amount || __builtin_add_overflow(total, amount->units(), &total))
                return refuseLine(error, &attempt, i, BasketOutcome::Quantity,
                                  named +
                                      QStringLiteral("应收金额超出了能保存的范围,本次交易失败！"));
            done.amount = *amount;
            // The rest is still checked, so that the clerk sees every new
            // amount at once.
            if (line.shownAmount && *line.shownAmount != *amount)
                changedLines << named + amount->toMoneyText() + QStringLiteral(" 元");
            taken[bookId] += line.quantity;
            bookIds << bookId;
        }

        attempt.total = Currency::fromUnits(total);
        // Reached only when every line passed, so a refusal for stock or price takes precedence
        // over a changed amount. The new amounts travel in attempt, for the clerk to confirm
        // again.
        if (!changedLines.isEmpty()) {
            attempt.status = BasketOutcome::AmountChanged;
            attempt.message =
                entry.lines.size() < 2
                    ? QStringLiteral("单价或折率已经改变,应收金额现在是 %1 元。")
                          .arg(attempt.lines[0].amount.toMoneyText())
                    : QStringLiteral("单价或折率已经改变,现在的应收金额是:") +
                          changedLines.join(QStringLiteral(";")) +
                          QStringLiteral("。合计 %1 元。").arg(attempt.total.toMoneyText());
            return SetDbError(error, DbError::Refused, attempt.message);
        }

        // Both stay null unless the kind is cash; the receipt then stores NULL, which ReadReceipt
        // turns into nullopt.
        QVariant given;
        QVariant change;
        if (!entry.payment.kind.isEmpty()) {
            if (!ReadRowByName(connection, QStringLiteral("SELECT 现金, 付款方式 FROM tblPayKind"),
                               {QStringLiteral("付款方式")}, {entry.payment.kind},
                               QStringLiteral(" ORDER BY ID LIMIT 1"), &row, &found, error))
                return false;
            // The row made up here keeps the column order of the query, so the reads below serve
            // both cases. Whether the kind was cash is judged by whether an amount handed over
            // came with the basket.
            if (!found && entry.sent) {
                // Paid so at the counter: recorded by the name it had.
                row = {QVariant(entry.payment.given.has_value() ? 1 : 0),
                       QVariant(entry.payment.kind)};
            } else if (!found)
                return RefuseCommit(error, &attempt, BasketOutcome::Pay,
                                    QStringLiteral("没有付款方式“%1”,本次交易失败！"
                                                   "请从列表中选择付款方式。")
                                        .arg(entry.payment.kind));
            attempt.cash = row[0].toLongLong() != 0;
            // As the list spells it, whatever the letter case typed.
            attempt.payKind = row[1].toString();
        }
        // Applies to sent baskets too. The exact sum is enough and gives change 0; 100 handed over
        // for 52.28 gives 47.72.
        if (attempt.cash) {
            if (!entry.payment.given)
                return RefuseCommit(error, &attempt, BasketOutcome::Pay,
                                    QStringLiteral("请输入实收金额,本次交易失败！"));
            if (*entry.payment.given < attempt.total)
                return RefuseCommit(
                    error, &attempt, BasketOutcome::Pay,
                    QStringLiteral("实收金额 %1 元少于应收金额 %2 元,本次交易失败！")
                        .arg(entry.payment.given->toMoneyText(), attempt.total.toMoneyText()));
            attempt.change = *entry.payment.given - attempt.total;
            given = QVariant::fromValue(*entry.payment.given);
            change = QVariant::fromValue(attempt.change);
        }
        // Second pass, which writes what the first one checked. It must use the values kept in
        // done, recorded and bookIds, because row has been overwritten since.
        for (int i = 0; i < entry.lines.size(); ++i) {
            const BasketLine &line = entry.lines[i];
            BasketOutcome::Line &done = attempt.lines[i];
            const qint64 bookId = bookIds[i];
            if (!connection.exec(
                    QStringLiteral(
                        "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES (?, ?, ?)"),
                    {member, recorded[i].first, attempt.group}, error))
                return false;
            // The new ID goes into done.saleId, which the stock changes and the receipt line below
            // both refer to, so this insert has to come before them.
            if (!connection.insert(
                    QStringLiteral("INSERT INTO tblBookSell (书籍类别, 会员名称, 书籍名称, "
                                   "书籍数量, 卖书时间, 备注, 收入价格, CurrentUser) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                    {recorded[i].first, member, recorded[i].second, line.quantity, when, line.note,
                     QVariant::fromValue(done.amount), entry.user},
                    &done.saleId, error))
                return false;
            // Only the row that gave the price: a second row of the same title
            // would otherwise lose stock for a copy it never sold.
            bool changed = true;
            // The lacking copies are added first, under their own kind, and then the whole
            // quantity is taken. With 1 left and 3 sold, 2 are added and 3 taken, which ends at 0
            // and leaves the shortfall visible as an entry of its own.
            if (entry.sent && lacking[i] > 0 &&
                !StockLedger::ChangeStock(
                    connection,
                    {bookId, lacking[i], StockLedger::Kind::Conflict, entry.user, done.saleId},
                    &changed, error))
                return false;
            // Skipped when the correction before it changed nothing, so that both cases end in the
            // refusal below.
            if (changed &&
                !StockLedger::ChangeStock(
                    connection,
                    {bookId, -line.quantity, StockLedger::Kind::Sale, entry.user, done.saleId},
                    &changed, error))
                return false;
            // The call succeeded but changed no stock, so this is a refusal with a message for the
            // clerk and not a database error.
            if (!changed)
                return refuseLine(
                    error, &attempt, i, BasketOutcome::Quantity,
                    lineName(entry, i) +
                        QStringLiteral("书籍“%1”的库存刚被修改,本次交易失败！请重新选择书籍。")
                            .arg(line.book));
        }

        // Comes after the sales and before the receipt lines, which need its ID. An empty payment
        // kind is stored as NULL.
        if (!connection.insert(
                QStringLiteral("INSERT INTO tblReceipt (卖书时间, 会员名称, 会员等级, CurrentUser, "
                               "合计金额, 付款方式, 实收金额, 找零金额) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                {when, member, attempt.level, entry.user, QVariant::fromValue(attempt.total),
                 attempt.payKind.isEmpty() ? QVariant() : QVariant(attempt.payKind), given, change},
                &attempt.receiptId, error))
            return false;
        // Price and rate are stored with the receipt line, so a reprint shows them as sold after
        // the book or the level has changed.
        for (int i = 0; i < entry.lines.size(); ++i) {
            const BasketOutcome::Line &done = attempt.lines[i];
            if (!connection.exec(QStringLiteral("INSERT INTO tblReceiptLine (小票ID, 销售ID, "
                                                "书籍单价, 等级打折率) VALUES (?, ?, ?, ?)"),
                                 {attempt.receiptId, done.saleId,
                                  QVariant::fromValue(done.unitPrice),
                                  QVariant::fromValue(attempt.rate)},
                                 error))
                return false;
        }
        // Written in the same work as the receipt, so that the lookup at the top finds it when the
        // basket comes again. The two flags keep what differed from the file at this moment.
        if (!entry.identity.isEmpty() &&
            !connection.exec(QStringLiteral("INSERT INTO tblBasketIdentity (交易标识, 小票ID, "
                                            "记录时间, 价格已变, 库存冲突) VALUES (?, ?, ?, ?, ?)"),
                             {entry.identity, attempt.receiptId, QDateTime::currentDateTime(),
                              attempt.priceChanged, attempt.stockConflict},
                             error))
            return false;
        // Set before the callback, which thus sees the finished outcome with its receipt and sale
        // IDs. If it returns false, the work fails as it would for a failed write.
        attempt.status = BasketOutcome::Recorded;
        return !beforeCommit || beforeCommit(attempt, error);
    };
    result = RunCommitWork(db, texts, &BasketOutcome::receiptId, work);
    // The inserts filled these IDs in during a run that was not recorded; cleared, they cannot be
    // taken for rows that exist.
    if (result.status != BasketOutcome::Recorded) {
        for (BasketOutcome::Line &line : result.lines)
            line.saleId = 0;
    }
    return result;
}
