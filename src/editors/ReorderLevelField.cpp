/*
 * Ties one text box to a reorder level kept in a side table, so that the level is shown, typed and
 * saved along with a row whose own table has no column for it. attach() connects the record set's
 * signals, and show() reads the level and remembers it in m_shown. The difference between m_shown
 * and the box marks the row pending and later makes write() change the side table. m_of picks the
 * table, the key and the wording throughout. Until attach() has run, show() just empties the box
 * and markPending() does nothing.
 */
#include "ReorderLevelField.h"

#include "AuditTrail.h"
#include "DbConnection.h"
#include "LookupField.h"
#include "RecordSet.h"
#include "Schema.h"
#include "UserRights.h"

#include <QDateTime>
#include <QLineEdit>

namespace {

const QString LevelColumn = QStringLiteral("预警数量");

} // namespace

ReorderLevelField::ReorderLevelField(Of of, QLineEdit *box, QObject *parent)
    : QObject(parent)
    , m_of(of)
    , m_box(box)
{
    m_box->setPlaceholderText(of == Of::Book ? QStringLiteral("按类别") : QStringLiteral("不预警"));
}

QString ReorderLevelField::table() const
{
    return m_of == Of::Book ? QStringLiteral("tblBookReorder") : QStringLiteral("tblKindReorder");
}

QString ReorderLevelField::keyColumn() const
{
    return m_of == Of::Book ? QStringLiteral("书籍ID") : QStringLiteral("书籍类别名称");
}

// Call it once for a record set: a second call would connect the signals again and run both
// handlers twice.
void ReorderLevelField::attach(RecordSet *rs, clsCurrentDb *db)
{
    m_rs = rs;
    m_db = db;
    // Before every save and move: a level typed in makes the row pending.
    connect(rs, &RecordSet::syncRequested, this, &ReorderLevelField::markPending);
    // Saved or cancelled, the current row shows its level as the table holds it.
    connect(rs, &RecordSet::rowChanged, this, [this](int row) {
        if (row == m_rs->currentRow())
            show();
    });
}

void ReorderLevelField::show()
{
    // A row with edits keeps what was typed until it is saved or cancelled.
    if (m_rs && m_rs->isCurrentPending())
        return;
    // Cleared first, so that no current row, a row without a key or a key without a level leaves
    // the box empty, and a level typed there counts as a change.
    m_shown.clear();
    if (m_rs && m_db && m_rs->currentRow() >= 0) {
        const QVariant key = m_of == Of::Book ? m_rs->value(QStringLiteral("ID"))
                                              : m_rs->value(QStringLiteral("书籍类别名称"));
        if (!key.isNull())
            m_shown =
                LookupField(*m_db, LevelColumn, table(), keyColumn() + QStringLiteral("=?"), {key});
    }
    m_box->setText(m_shown);
}

QString ReorderLevelField::problem() const
{
    const QString text = m_box->text().trimmed();
    // Tested before parsing, because toLongLong fails on empty text. "0" and "12" pass; "-1",
    // "1.5" and a number above Schema::IntegerMax get the message.
    if (text.isEmpty())
        return QString();
    bool ok = false;
    const qint64 level = text.toLongLong(&ok);
    if (ok && level >= 0 && level <= Schema::IntegerMax)
        return QString();
    return QStringLiteral("预警数量是 0 或更大的整数;空着%1。")
        .arg(m_of == Of::Book ? QStringLiteral("就按书籍类别的预警数量")
                              : QStringLiteral("表示这个类别不预警"));
}

void ReorderLevelField::markPending()
{
    // The text is compared trimmed, so "5 " over a shown "5" is no edit. A row that is already
    // pending needs no second mark.
    if (!m_rs || m_rs->currentRow() < 0 || m_rs->isCurrentPending() ||
        m_box->text().trimmed() == m_shown)
        return;
    // The name the row already holds, assigned again: the row becomes
    // pending without a change of its own.
    const QString name =
        m_of == Of::Book ? QStringLiteral("书籍名称") : QStringLiteral("书籍类别名称");
    m_rs->setValue(name, m_rs->value(name));
}

bool ReorderLevelField::write(DbConnection &connection, const RowChange &change, DbError *error)
{
    const QString name =
        m_of == Of::Book ? QStringLiteral("书籍名称") : QStringLiteral("书籍类别名称");
    const QString where = connection.quotedName(keyColumn()) + QStringLiteral(" = ?");
    const QString levels = connection.quotedName(table());
    // A book's ID serves as both keys. A category is keyed by its name, which the save itself may
    // change.
    const QVariant oldKey =
        m_of == Of::Book ? QVariant(change.key) : change.valueBefore(u"书籍类别名称");
    const QVariant newKey =
        m_of == Of::Book ? QVariant(change.key) : change.valueAfter(u"书籍类别名称");
    if (change.kind == RowChange::Delete)
        return connection.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(levels, where),
                               {oldKey}, error);
    // The level moves only when the new name has none yet, so one already there is not joined by a
    // second. This comes before the box is looked at, so a rename takes an untouched level along
    // too.
    if (change.kind == RowChange::Update && m_of == Of::Category &&
        oldKey.toString() != newKey.toString() &&
        LookupField(connection, LevelColumn, table(), keyColumn() + QStringLiteral("=?"), {newKey})
            .isEmpty()) {
        // A category renamed keeps its level.
        if (!connection.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                 .arg(levels, connection.quotedName(keyColumn()), where),
                             {newKey, oldKey}, error))
            return false;
    }
    // The box stands for the current row only.
    const QVariant current = m_rs ? m_rs->value(QStringLiteral("ID")) : QVariant();
    // A row being inserted has no ID in the record set yet, so a null ID marks it as the current
    // one; other rows are matched by ID.
    const bool isCurrent = change.kind == RowChange::Insert
                               ? current.isNull()
                               : change.valueAfter(u"ID").toLongLong() == current.toLongLong();
    const QString typed = m_box->text().trimmed();
    if (!isCurrent || typed == m_shown || newKey.isNull() || newKey.toString().isEmpty())
        return true;
    // Read under the new key, after any rename above, and from the table rather than from m_shown.
    // Stored 5 and typed 8 gives an UPDATE, nothing stored and 8 an INSERT, stored 5 and an empty
    // box a DELETE.
    const QString before =
        LookupField(connection, LevelColumn, table(), keyColumn() + QStringLiteral("=?"), {newKey});
    bool ok = true;
    if (typed.isEmpty())
        ok = connection.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(levels, where), {newKey},
                             error);
    else if (before.isEmpty())
        ok = connection.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                 .arg(levels, connection.quotedName(keyColumn()),
                                      connection.quotedName(LevelColumn)),
                             {newKey, typed.toLongLong()}, error);
    else
        ok = connection.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3")
                                 .arg(levels, connection.quotedName(LevelColumn), where),
                             {typed.toLongLong(), newKey}, error);
    if (!ok)
        return false;
    // The change of the level in the trail, named by the row it belongs to.
    RowChange level;
    // This is the kind of change to the level's row, not to the row being saved: the first level
    // given to an existing book is an Insert although the book's change is an Update.
    level.kind = before.isEmpty()  ? RowChange::Insert
                 : typed.isEmpty() ? RowChange::Delete
                                   : RowChange::Update;
    level.table = table();
    // A category's level is keyed by text, so the number stays 0 and the name among the columns
    // tells which row it was.
    level.key = m_of == Of::Book ? change.key : 0;
    level.columns = {name, LevelColumn};
    const QVariant rowName = change.valueAfter(name);
    // The values follow the order of columns: a level raised from 5 to 8 has {name, 5} before and
    // {name, 8} after.
    if (level.kind != RowChange::Insert)
        level.before = {rowName, before.toLongLong()};
    if (level.kind != RowChange::Delete)
        level.after = {rowName, typed.toLongLong()};
    return AuditTrail::Record(connection, level, CurrentLoggedInUser().userName,
                              QDateTime::currentDateTime(), error);
}
