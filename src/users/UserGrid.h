#pragma once

#include "RecordSetModel.h"

#include <QStyledItemDelegate>

// The grid of the user window over the rows of tblUser: 用户名, 密码 and
// 用户级别. The password column shows the same mask for every row and never
// gives out the stored value, not even to an editor. It is the only column
// that can be edited: a text committed there goes into the row as its hash,
// and is saved when the row is left (as every move saves a pending row).
class UserGridModel : public RecordSetModel
{
    Q_OBJECT

public:
    enum Column { UserNameColumn, PasswordColumn, UserLevelColumn, ColumnCount };

    // What every password cell shows.
    static QString mask() { return QStringLiteral("******"); }

    explicit UserGridModel(RecordSet *recordSet, QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Sets the row's new password; an empty text is refused and changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A password entered in the grid was not taken; reason says why.
    void passwordRefused(const QString &reason);

private:
    // The record set's column behind a grid column; -1 when it has none.
    int fieldOf(int column) const;
};

// The editor of the password cells: a box that shows "*" for each character
// and starts empty.
class PasswordCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};
