#pragma once

#include "DbError.h"

#include <QString>
#include <QVariantList>

class DbConnection;

// The first row of a query, each cell as the engine holds it; *found tells
// whether there was one. False when the database fails.
bool ReadRow(DbConnection &connection, const QString &sql, const QVariantList &params,
             QVariantList *row, bool *found, DbError *error);
