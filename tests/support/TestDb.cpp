#include "TestDb.h"

#include "Schema.h"
#include "Session.h"
#include "Settings.h"

#include <QDebug>

TestDb::TestDb(Mode mode)
    : m_mode(mode)
{
    if (!m_dir.isValid())
        return;
    DbError error;
    m_connection = Schema::createDatabase(path(), &error);
    if (!m_connection)
        qWarning() << "TestDb: cannot create" << path() << error.message;
    if (m_mode == AsProgramFolder) {
        ClearSession();
        SetAppFolderForTesting(m_dir.path());
    }
}

TestDb::~TestDb()
{
    if (m_mode == AsProgramFolder) {
        ClearSession();
        SetAppFolderForTesting(QString());
    }
    m_connection.reset();
}

QString TestDb::path() const
{
    return m_dir.filePath(QStringLiteral("Data.mdb"));
}

QString TestDb::folder() const
{
    return m_dir.path();
}

bool TestDb::exec(const QString &sql, const QVariantList &params)
{
    DbError error;
    if (m_connection && m_connection->exec(sql, params, &error))
        return true;
    qWarning() << "TestDb:" << sql << "failed:" << error.message;
    return false;
}

QVariant TestDb::scalar(const QString &sql, const QVariantList &params)
{
    DbError error;
    DbStatement statement = m_connection->prepare(sql, &error);
    if (!statement.isValid() || !statement.bind(params, &error)) {
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
        return QVariant();
    }
    const DbStatement::StepResult result = statement.step(&error);
    if (result == DbStatement::Failed)
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
    return result == DbStatement::Row ? statement.rawValue(0) : QVariant();
}

QStringList TestDb::dump(const QString &sql)
{
    QStringList rows;
    DbError error;
    DbStatement statement = m_connection->prepare(sql, &error);
    if (!statement.isValid()) {
        qWarning() << "TestDb:" << sql << "failed:" << error.message;
        return rows;
    }
    while (statement.step(&error) == DbStatement::Row) {
        QStringList cells;
        for (int c = 0; c < statement.columnCount(); ++c) {
            const QVariant v = statement.rawValue(c);
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}
