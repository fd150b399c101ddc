/*
 * Carries values both ways between the current row of a RecordSet and properties of bound objects.
 * A move, or a change to a row with no pending edit, leads to refresh, which runs show for each
 * binding and remembers what the box then holds. A sync request compares each box with that
 * remembered value and writes just the differing ones into the row. The set and the targets are
 * held by QPointer, so either may be destroyed first, and a binding whose target is gone is
 * skipped.
 */
#include "FieldBinder.h"

#include "FieldValue.h"
#include "RecordSet.h"

#include <QDateTime>
#include <QMetaProperty>

FieldBinder::FieldBinder(RecordSet *recordSet, QObject *parent)
    : QObject(parent)
{
    setRecordSet(recordSet);
}

FieldBinder::~FieldBinder() = default;

RecordSet *FieldBinder::recordSet() const
{
    return m_set;
}

void FieldBinder::setRecordSet(RecordSet *recordSet)
{
    // Without this the old set's moves would still refresh these boxes; the lambda below goes too,
    // as it has this object as context.
    if (m_set)
        m_set->disconnect(this);
    m_set = recordSet;
    if (m_set) {
        connect(m_set, &RecordSet::moveComplete, this, &FieldBinder::refresh);
        connect(m_set, &RecordSet::syncRequested, this, &FieldBinder::sync);
        // A saved or cancelled current row may now read differently (its new
        // ID, a number in its plain form, the values before the edit).
        connect(m_set, &RecordSet::rowChanged, this, [this](int row) {
            // A refresh during a pending edit would overwrite typed text that sync has not yet
            // taken.
            if (m_set && row == m_set->currentRow() && !m_set->isCurrentPending())
                refresh();
        });
    }
    refresh();
}

bool FieldBinder::bind(QObject *target, const QString &column, const QByteArray &property)
{
    if (!target)
        return false;
    QByteArray name = property;
    const QMetaObject *meta = target->metaObject();
    if (name.isEmpty()) {
        if (meta->indexOfProperty("plainText") >= 0)
            name = "plainText";
        else if (meta->indexOfProperty("checked") >= 0 && target->property("checkable").toBool())
            name = "checked";
        else if (meta->indexOfProperty("dateTime") >= 0)
            name = "dateTime";
        else
            name = "text";
    }
    if (meta->indexOfProperty(name.constData()) < 0)
        return false;
    // One object has at most one binding, so binding it again replaces the column.
    unbind(target);
    m_bindings.append({target, column, name, QVariant()});
    show(m_bindings.last());
    return true;
}

void FieldBinder::unbind(QObject *target)
{
    m_bindings.removeIf([target](const Binding &b) { return b.target == target; });
}

void FieldBinder::clear()
{
    m_bindings.clear();
}

void FieldBinder::show(Binding &binding)
{
    if (!binding.target)
        return;
    const QVariant value =
        m_set && m_set->currentRow() >= 0 ? m_set->value(binding.column) : QVariant();
    const int type = binding.target->property(binding.property.constData()).metaType().id();
    QVariant shown;
    switch (type) {
    case QMetaType::Bool:
        shown = value.isNull() ? false : value.toBool();
        break;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        // A picker cannot show "no date": it keeps what it shows, and that
        // reaches the row only when it changes.
        if (value.toDateTime().isValid())
            shown = value.toDateTime();
        break;
    default: {
        const int column = m_set ? m_set->fieldIndex(binding.column) : -1;
        shown = DisplayText(value, column >= 0 ? m_set->fieldType(column) : FieldType::Unknown);
        break;
    }
    }
    if (shown.isValid())
        binding.target->setProperty(binding.property.constData(), shown);
    // Read back instead of copying the value set, because a box may alter what it is given;
    // otherwise sync would take that alteration for an edit.
    binding.shown = binding.target->property(binding.property.constData());
}

void FieldBinder::refresh()
{
    for (Binding &binding : m_bindings)
        show(binding);
}

bool FieldBinder::sync()
{
    m_lastError = DbError();
    if (!m_set || m_set->currentRow() < 0)
        return true;
    bool ok = true;
    for (Binding &binding : m_bindings) {
        if (!binding.target)
            continue;
        const QVariant now = binding.target->property(binding.property.constData());
        if (now == binding.shown)
            continue;
        // Remembered before the write, so a refused value is not offered again until the box
        // changes.
        binding.shown = now;
        if (!m_set->setValue(binding.column, now)) {
            // The first failure is the one reported; the remaining boxes are still written.
            if (ok)
                m_lastError = m_set->lastError();
            ok = false;
        }
    }
    if (!ok)
        emit syncFailed(m_lastError);
    return ok;
}

DbError FieldBinder::lastError() const
{
    return m_lastError;
}
