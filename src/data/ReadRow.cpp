/*
 * Runs a query for its first row; ReadRow prepares, binds and steps once, and TakeFirstRow turns
 * that step's outcome into cells.
 */
#include "ReadRow.h"

#include "DbConnection.h"

bool ReadRow(DbConnection &connection, const QString &sql, const QVariantList &params,
             QVariantList *row, bool *found, DbError *error)
{
    DbStatement statement = connection.prepare(sql, error);
    if (!statement.isValid() || !statement.bind(params, error))
        return false;
    return TakeFirstRow(statement, statement.step(error), row, found);
}

bool TakeFirstRow(DbStatement &statement, DbStatement::StepResult outcome, QVariantList *row,
                  bool *found)
{
    // Cleared before the outcome is looked at, so a failed or empty query leaves no cells of an
    // earlier row.
    row->clear();
    switch (outcome) {
    case DbStatement::Failed:
        return false;
    case DbStatement::Done:
        *found = false;
        return true;
    case DbStatement::Row:
        break;
    }
    for (int c = 0; c < statement.columnCount(); ++c)
        row->append(statement.rawValue(c));
    *found = true;
    return true;
}
