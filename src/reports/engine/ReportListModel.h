#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class RecordSet;

// A report list over a record set: chosen columns of the result, in the
// list's own order and under its own headers, every cell in its default text
// form (DisplayText), left-aligned, read-only. The model holds no copy of the
// rows, so a list of a million rows opens as fast as its record set.
//
// Each row is also an item with a key: the key prefix followed by the text of
// the key column, as in "a17" for the row whose ID is 17.
class ReportListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Column
    {
        QString header;
        QString field; // the result's column
    };

    ReportListModel(QList<Column> columns, QString keyPrefix, QString keyField,
                    QObject *parent = nullptr);

    // Shows the rows of records (null for none); the model does not own it.
    void setRecordSet(const RecordSet *records);

    // The key of a row, and the row of a key (-1 when no row has it).
    QString key(int row) const;
    int rowOfKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Column> m_columns;
    QString m_keyPrefix;
    QString m_keyField;
    QPointer<const RecordSet> m_records;
    QList<int> m_fields; // the result's column of each list column; -1 when absent
    int m_keyColumn = -1;
    // Built on the first look-up by key only: most lists are never asked.
    mutable QHash<QString, int> m_rowOfKey;
    mutable bool m_keysBuilt = false;
};
