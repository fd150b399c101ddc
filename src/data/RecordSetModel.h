#pragma once

#include "DbError.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

class QItemSelectionModel;
class RecordSet;

// The grid's view of a record set: its rows and columns, each cell in its
// default text form (DisplayText). The model holds no copy of the rows.
//
// The current row follows both ways: attachSelectionModel() keeps a view's
// current row on the set's position after every move, and a row picked in the
// view moves the set there (saving a pending row first, as every move does).
// When that move fails the view goes back to the set's row and moveFailed
// tells why.
class RecordSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RecordSetModel(QObject *parent = nullptr);
    explicit RecordSetModel(RecordSet *recordSet, QObject *parent = nullptr);
    ~RecordSetModel() override;

    // Attaching a set, also the same one again, refreshes every row.
    void setRecordSet(RecordSet *recordSet);
    RecordSet *recordSet() const;
    void refresh();

    // Cells of an editable column accept setData, which moves to the row and
    // assigns the value there; every column is read-only unless made editable.
    void setColumnEditable(int column, bool editable);

    void attachSelectionModel(QItemSelectionModel *selection);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

public slots:
    // Moves the set to row; false when the move (or the save before it) fails.
    bool setCurrentRow(int row);

signals:
    // The set's position changed; -1 when it is on no row.
    void currentRowChanged(int row);
    void moveFailed(const DbError &error);

private:
    void connectSet();
    void followSet();
    void onViewCurrentChanged(const QModelIndex &current);

    QPointer<RecordSet> m_set;
    QPointer<QItemSelectionModel> m_selection;
    QSet<int> m_editable;
    bool m_syncing = false;
};
