#include "SaleCommit.h"

#include "LevelRate.h"

#include "CommitWork.h"
#include "FieldValue.h"
#include "ReadRow.h"
#include "SaleAmount.h"

#include <QDateTime>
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
    if (entry.date != today)
        text += lineEnd + QStringLiteral("卖书时间: ") + entry.date.toString(ShortDateFormat()) +
                QStringLiteral(" (不是今天)");
    return text;
}

SaleOutcome CommitSale(clsCurrentDb &db, const SaleEntry &entry)
{
    SaleOutcome result;
    if (entry.quantity < 1 || entry.quantity > MaxSaleQuantity) {
        result.status = SaleOutcome::Refused;
        result.field = SaleOutcome::Quantity;
        result.message =
            QStringLiteral("书籍数量必须是 1 到 %1 之间的整数,本次交易失败！").arg(MaxSaleQuantity);
        return result;
    }
    // Taken once: a file busy at the commit runs the work again at the same time.
    const QTime time = entry.time.isValid() ? entry.time : QTime::currentTime();
    const QDateTime when(entry.date, QTime(time.hour(), time.minute(), time.second()));
    const CommitTexts texts{QStringLiteral("本次交易失败,没有保存:%1"),
                            QStringLiteral("交易没有完成。")};
    const auto work = [&](DbConnection &connection, SaleOutcome &attempt, DbError *error) {
        QVariantList row;
        bool found = false;

        if (!ReadRow(connection,
                     QStringLiteral("SELECT 会员等级, 会员单位 FROM tblMember WHERE 会员名称 = ? "
                                    "ORDER BY ID LIMIT 1"),
                     {entry.member}, &row, &found, error))
            return false;
        if (!found)
            return RefuseCommit(
                error, &attempt, SaleOutcome::Member,
                QStringLiteral("库里没有会员“%1”,本次交易失败！请从列表中选择会员。")
                    .arg(entry.member));
        attempt.level = row[0].toString();
        attempt.group = row[1].toString();

        if (!ReadRow(connection,
                     QStringLiteral("SELECT 等级打折率 FROM tblStep WHERE 等级名称 = ? "
                                    "ORDER BY ID LIMIT 1"),
                     {attempt.level}, &row, &found, error))
            return false;
        if (!found || row[0].isNull())
            return RefuseCommit(
                error, &attempt, SaleOutcome::Member,
                QStringLiteral(
                    "会员“%1”的会员类型“%2”没有折率,本次交易失败！请先在会员类别中输入折率。")
                    .arg(entry.member, attempt.level));
        attempt.rate = Currency::fromUnits(row[0].toLongLong());
        // A rate stored before the rule held (95 typed for 九五折) would charge
        // many times the price; one below zero would pay the member.
        if (!IsValidRate(attempt.rate))
            return RefuseCommit(error, &attempt, SaleOutcome::Member,
                                QStringLiteral("会员类型“%1”的折率是 %2,本次交易失败！%3。"
                                               "请先在会员类别中改正折率。")
                                    .arg(attempt.level, attempt.rate.toString(), RateRuleText()));

        if (!ReadRow(connection,
                     QStringLiteral("SELECT ID, 书籍单价, 书籍数量 FROM tblBook WHERE 书籍类别 = ? "
                                    "AND 书籍名称 = ? ORDER BY ID LIMIT 1"),
                     {entry.category, entry.book}, &row, &found, error))
            return false;
        if (!found)
            return RefuseCommit(error, &attempt, SaleOutcome::Book,
                                NoSuchBookText(entry.category, entry.book) +
                                    QStringLiteral(",本次交易失败！"));
        if (row[1].isNull())
            return RefuseCommit(error, &attempt, SaleOutcome::Book,
                                QStringLiteral("书籍“%1”没有单价,本次交易失败！").arg(entry.book));
        const qint64 bookId = row[0].toLongLong();
        attempt.unitPrice = Currency::fromUnits(row[1].toLongLong());
        if (attempt.unitPrice < Currency())
            return RefuseCommit(error, &attempt, SaleOutcome::Book,
                                QStringLiteral("书籍“%1”的单价 %2 小于 0,本次交易失败！"
                                               "请先在书籍入库中改正单价。")
                                    .arg(entry.book, attempt.unitPrice.toString()));
        attempt.stockBefore = row[2].toLongLong();
        if (attempt.stockBefore < entry.quantity)
            return RefuseCommit(error, &attempt, SaleOutcome::Quantity,
                                QStringLiteral("售书数量大于库存数(现有库存 %1 本), 本次交易失败！"
                                               "请购买对应书籍入库。")
                                    .arg(attempt.stockBefore));

        const std::optional<Currency> amount =
            SaleAmount(entry.quantity, attempt.unitPrice, attempt.rate);
        if (!amount)
            return RefuseCommit(error, &attempt, SaleOutcome::Quantity,
                                QStringLiteral("应收金额超出了能保存的范围,本次交易失败！"));
        attempt.amount = *amount;
        if (entry.shownAmount && *entry.shownAmount != *amount) {
            attempt.status = SaleOutcome::AmountChanged;
            attempt.message = QStringLiteral("单价或折率已经改变,应收金额现在是 %1 元。")
                                  .arg(amount->toMoneyText());
            return SetDbError(error, DbError::Refused, attempt.message);
        }

        if (!connection.exec(
                QStringLiteral(
                    "INSERT INTO tblSellCount (会员名, 图书类别, 会员单位名) VALUES (?, ?, ?)"),
                {entry.member, entry.category, attempt.group}, error))
            return false;
        if (!connection.insert(
                QStringLiteral("INSERT INTO tblBookSell (书籍类别, 会员名称, 书籍名称, "
                               "书籍数量, 卖书时间, 备注, 收入价格, CurrentUser) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"),
                {entry.category, entry.member, entry.book, entry.quantity, when, entry.note,
                 QVariant::fromValue(*amount), entry.user},
                &attempt.saleId, error))
            return false;
        // Only the row that gave the price: a second row of the same title
        // would otherwise lose stock for a copy it never sold.
        qint64 changed = 0;
        if (!connection.exec(QStringLiteral("UPDATE tblBook SET 书籍数量 = 书籍数量 - ? WHERE "
                                            "ID = ? AND 书籍数量 >= ?"),
                             {entry.quantity, bookId, entry.quantity}, error, &changed))
            return false;
        if (changed != 1)
            return RefuseCommit(
                error, &attempt, SaleOutcome::Quantity,
                QStringLiteral("书籍“%1”的库存刚被修改,本次交易失败！请重新选择书籍。")
                    .arg(entry.book));
        attempt.status = SaleOutcome::Recorded;
        return true;
    };
    return RunCommitWork(db, texts, &SaleOutcome::saleId, work);
}
