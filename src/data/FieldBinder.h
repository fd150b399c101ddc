#pragma once

#include "DbError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class RecordSet;

// Shows the current row's columns in bound boxes and puts what was edited
// there back into the row before a save or a move. Any QObject can be bound
// by a property: "text" (line edits and the program's text controls),
// "plainText" (multi-line boxes), "checked" (check boxes), "dateTime" (date
// pickers). The data layer knows no widgets; only the property.
//
// After every move, and after the current row was saved or its edit
// cancelled, each box shows its column (as text in DisplayText's form). When
// the set asks (before every save and move), a box whose property differs from
// what it showed is written into the row, the text turned into the column's
// type; a text the column cannot store is still kept in the row, and the save
// fails with DbError::BadValue (see RecordSet::setValue).
class FieldBinder : public QObject
{
    Q_OBJECT

public:
    explicit FieldBinder(RecordSet *recordSet = nullptr, QObject *parent = nullptr);
    ~FieldBinder() override;

    void setRecordSet(RecordSet *recordSet);
    RecordSet *recordSet() const;

    // property empty: "plainText" where the object has it, "checked" for a
    // checkable button, "dateTime" for a date or time picker, else "text".
    // False when the object has no such property.
    bool bind(QObject *target, const QString &column, const QByteArray &property = QByteArray());
    void unbind(QObject *target);
    void clear();

    void refresh();
    // True when every edited box could be put into the row.
    bool sync();
    DbError lastError() const;

signals:
    void syncFailed(const DbError &error);

private:
    struct Binding
    {
        QPointer<QObject> target;
        QString column;
        QByteArray property;
        QVariant shown;
    };
    void show(Binding &binding);

    QPointer<RecordSet> m_set;
    QList<Binding> m_bindings;
    DbError m_lastError;
};
