/*
 * Turns each cell a view asks for into text read from the record set at that moment. setRecordSet
 * looks the field names up once and keeps their positions, which data and key then use for every
 * row. rowOfKey goes the other way through a hash filled from key, and that hash lasts until the
 * next setRecordSet.
 */
#include "ReportListModel.h"

#include "FieldValue.h"
#include "RecordSet.h"

ReportListModel::ReportListModel(QList<Column> columns, QString keyPrefix, QString keyField,
                                 QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(std::move(columns))
    , m_keyPrefix(std::move(keyPrefix))
    , m_keyField(std::move(keyField))
{}

void ReportListModel::setRecordSet(const RecordSet *records)
{
    // The reset makes attached views drop their indexes and read the new row count, so the
    // positions and keys of the old result are replaced inside it.
    beginResetModel();
    m_records = records;
    m_fields.clear();
    for (const Column &column : std::as_const(m_columns))
        m_fields.append(records ? records->fieldIndex(column.field) : -1);
    m_keyColumn = records ? records->fieldIndex(m_keyField) : -1;
    m_rowOfKey.clear();
    m_keysBuilt = false;
    endResetModel();
}

QString ReportListModel::key(int row) const
{
    if (!m_records || row < 0 || row >= rowCount())
        return QString();
    return m_keyPrefix + DisplayText(m_records->valueAt(row, m_keyColumn));
}

int ReportListModel::rowOfKey(const QString &key) const
{
    if (!m_records)
        return -1;
    if (!m_keysBuilt) {
        const int rows = rowCount();
        m_rowOfKey.reserve(rows);
        // When two rows share a key, the later insert replaces the earlier, so the last such row
        // is found.
        for (int row = 0; row < rows; ++row)
            m_rowOfKey.insert(this->key(row), row);
        m_keysBuilt = true;
    }
    return m_rowOfKey.value(key, -1);
}

int ReportListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so a cell has no children. m_records is a QPointer and turns null when
    // the record set is destroyed, which leaves zero rows.
    return parent.isValid() || !m_records ? 0 : m_records->recordCount();
}

int ReportListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportListModel::data(const QModelIndex &index, int role) const
{
    if (!m_records || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: {
        const int field = m_fields.at(index.column());
        return DisplayText(m_records->valueAt(index.row(), field),
                           field >= 0 ? m_records->fieldType(field) : FieldType::Unknown);
    }
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).header;
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}
