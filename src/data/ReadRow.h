#pragma once

#include "DbConnection.h"
#include "DbError.h"

#include <QString>
#include <QVariantList>

// The first row of a query, each cell as the engine holds it; *found tells
// whether there was one. False when the database fails.
bool ReadRow(DbConnection &connection, const QString &sql, const QVariantList &params,
             QVariantList *row, bool *found, DbError *error);

// The same for a statement stepped once, with that step's outcome: the row it
// stands on, if any.
bool TakeFirstRow(DbStatement &statement, DbStatement::StepResult outcome, QVariantList *row,
                  bool *found);
