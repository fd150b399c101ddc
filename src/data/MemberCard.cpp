/*
 * Turns a member number into a 13-digit card code and back, both ways through the same check
 * digit: number 1 gives 2900000000018.
 */
#include "MemberCard.h"

#include "BookCode.h"

namespace {
constexpr qint64 CardNumbers = 10'000'000'000LL;
const QString CardPrefix = QStringLiteral("29");
} // namespace

QString MemberCardCode(qint64 id)
{
    // Ten digits hold at most 9,999,999,999; a larger number would make the code longer than 13
    // digits.
    if (id < 0 || id >= CardNumbers)
        return QString();
    const QString twelve = CardPrefix + QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0'));
    return twelve + BookCode::ean13CheckDigit(twelve);
}

std::optional<qint64> MemberOfCardCode(const QString &code)
{
    if (code.size() != 13 || !code.startsWith(CardPrefix))
        return std::nullopt;
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    if (BookCode::ean13CheckDigit(QStringView(code).left(12)) != code.back())
        return std::nullopt;
    return code.mid(2, 10).toLongLong();
}
