/*
 * Answers Qt's views straight from a RecordSet and turns the set's signals into the model's begin
 * and end calls. A move of the set reaches the view through followSet, and a row picked in the
 * view reaches the set through onViewCurrentChanged. Both check m_syncing, which is also raised
 * while a row is removed, so a change made for one side does not come back as a move from the
 * other. Without a set the model has no rows and no columns.
 */
#include "RecordSetModel.h"

#include "FieldValue.h"
#include "RecordSet.h"

#include <QItemSelectionModel>

RecordSetModel::RecordSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

RecordSetModel::RecordSetModel(RecordSet *recordSet, QObject *parent)
    : QAbstractTableModel(parent)
{
    setRecordSet(recordSet);
}

RecordSetModel::~RecordSetModel() = default;

RecordSet *RecordSetModel::recordSet() const
{
    return m_set;
}

void RecordSetModel::setRecordSet(RecordSet *recordSet)
{
    beginResetModel();
    // Attaching the same set again keeps its connections and does not connect a second time;
    // otherwise each signal would run its handler twice.
    if (m_set && m_set != recordSet)
        m_set->disconnect(this);
    const bool changed = m_set != recordSet;
    m_set = recordSet;
    if (changed && m_set)
        connectSet();
    endResetModel();
    // A model reset clears the selection model's current index, so it is put back on the set's row
    // once the reset is over.
    followSet();
}

void RecordSetModel::refresh()
{
    beginResetModel();
    endResetModel();
    followSet();
}

void RecordSetModel::connectSet()
{
    RecordSet *rs = m_set;
    // Qt needs the begin call before the rows change and the end call after, hence the signals in
    // pairs.
    connect(rs, &RecordSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(rs, &RecordSet::reset, this, [this] { endResetModel(); });
    connect(rs, &RecordSet::aboutToInsertRow, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(rs, &RecordSet::rowInserted, this, [this] { endInsertRows(); });
    // Removing the view's current row makes the view pick a neighbour; that is
    // no choice of the person and must not move the set (it would save a new
    // row being cancelled, or leave a deleted row for the wrong one).
    connect(rs, &RecordSet::aboutToRemoveRow, this, [this](int row) {
        m_syncing = true;
        beginRemoveRows(QModelIndex(), row, row);
    });
    connect(rs, &RecordSet::rowRemoved, this, [this] {
        endRemoveRows();
        m_syncing = false;
    });
    connect(rs, &RecordSet::rowChanged, this, [this](int row) {
        // Without columns the last index would be column -1, which is no valid cell.
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(rs, &RecordSet::moveComplete, this, [this] {
        followSet();
        emit currentRowChanged(m_set ? m_set->currentRow() : -1);
    });
    // By the time destroyed is emitted the RecordSet part of the object is gone, so this handler
    // calls nothing on it and only empties the model.
    connect(rs, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_set = nullptr;
        endResetModel();
    });
}

// Columns are remembered by number and stay marked when another set is attached; flags() also asks
// the set whether the column is writable.
void RecordSetModel::setColumnEditable(int column, bool editable)
{
    if (editable)
        m_editable.insert(column);
    else
        m_editable.remove(column);
}

void RecordSetModel::attachSelectionModel(QItemSelectionModel *selection)
{
    // Disconnecting first means that attaching the same selection model twice still leaves one
    // connection.
    if (m_selection)
        m_selection->disconnect(this);
    m_selection = selection;
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onViewCurrentChanged(current); });
    followSet();
}

void RecordSetModel::followSet()
{
    // A selection model of another model, such as a proxy, counts rows differently, so it is left
    // alone.
    if (!m_selection || m_selection->model() != this || m_syncing)
        return;
    const int row = m_set ? m_set->currentRow() : -1;
    const QModelIndex current = m_selection->currentIndex();
    if (row < 0 ? !current.isValid() : current.row() == row)
        return;
    m_syncing = true;
    if (row < 0) {
        m_selection->clear();
    } else {
        // The column is kept: with the current cell at row 2, column 3, a set moving to row 5 puts
        // the view on row 5, column 3.
        const int column = current.isValid() ? current.column() : 0;
        m_selection->setCurrentIndex(index(row, column), QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    }
    m_syncing = false;
}

void RecordSetModel::onViewCurrentChanged(const QModelIndex &current)
{
    // Going to another cell of the same row is no move of the set, so it does not save a pending
    // row.
    if (m_syncing || !m_set || !current.isValid() || current.row() == m_set->currentRow())
        return;
    if (!setCurrentRow(current.row()))
        followSet();
}

bool RecordSetModel::setCurrentRow(int row)
{
    if (!m_set)
        return false;
    if (m_set->moveTo(row))
        return true;
    emit moveFailed(m_set->lastError());
    return false;
}

int RecordSetModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent gets 0.
    return parent.isValid() || !m_set ? 0 : m_set->recordCount();
}

int RecordSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_set ? 0 : m_set->fieldCount();
}

QVariant RecordSetModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also refuses an index of another model or one past the present rows and columns.
    if (!m_set || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(m_set->valueAt(index.row(), index.column()),
                           m_set->fieldType(index.column()));
    case Qt::EditRole:
        return m_set->valueAt(index.row(), index.column());
    case Qt::TextAlignmentRole:
        switch (m_set->fieldType(index.column())) {
        case FieldType::Key:
        case FieldType::Integer:
        case FieldType::Decimal:
        case FieldType::Money:
        case FieldType::Real:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return QVariant();
    }
}

QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_set)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_set->fieldCount() ? m_set->fieldName(section)
                                                             : QVariant();
    // Row headers count from 1: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_set && m_editable.contains(index.column()) &&
        m_set->isFieldWritable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool RecordSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_set || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    // setValue works on the current row, so the set moves there first; if saving the row it leaves
    // fails, the new value is not assigned.
    if (!setCurrentRow(index.row()))
        return false;
    return m_set->setValue(index.column(), value);
}
