// vellomar-db check PATH: whether the stock of every book equals the sum of
// its movements in the stock ledger; every book where it does not is named,
// with both figures.
#include "DbTool.h"

#include "SchemaVersion.h"
#include "StockLedger.h"

namespace DbTool {

int checkCommand(const CommandLine &line)
{
    DbError error;
    std::shared_ptr<DbConnection> db = openExisting(line.positional[0], &error);
    SchemaVersion::FileVersion version;
    if (db && SchemaVersion::read(*db, &version, &error) &&
        version.kind != SchemaVersion::FileKind::Current)
        SetDbError(&error, DbError::Refused,
                   version.kind == SchemaVersion::FileKind::Older
                       ? QStringLiteral("%1 是旧版本的数据库,请先用本程序打开它一次(会自动升级),"
                                        "然后再核对。")
                             .arg(db->path())
                       : SchemaVersion::refusal(version, db->path()));
    QList<StockLedger::Discrepancy> found;
    if (!db || error.isError() || !StockLedger::FindDiscrepancies(*db, &found, &error)) {
        say(error.message);
        return 1;
    }
    for (const StockLedger::Discrepancy &d : std::as_const(found))
        say(StockLedger::describe(d));
    if (!found.isEmpty()) {
        say(StockLedger::discrepancySummary(qsizetype(found.size())));
        return 1;
    }
    say(QStringLiteral("%1:每本书的库存都等于它的库存变动合计。").arg(db->path()));
    return 0;
}

} // namespace DbTool
