/*
 * Shows the user records with passwords masked, and hashes a password typed into a cell before it
 * reaches the record set. An edit goes from the delegate's box through setModelData to setData,
 * which refuses empty text, makes the edited row current, hashes the text and puts the hash into
 * that row. Reasons for a refusal leave through the passwordRefused signal.
 */
#include "UserGrid.h"

#include "FieldValue.h"
#include "PasswordBox.h"
#include "PasswordHash.h"
#include "RecordSet.h"

namespace {

// Headers and Fields are both indexed by UserGridModel::Column, so their order must follow that
// enum, and a new column needs an entry in each.
const char16_t *const Headers[] = {u"用户名", u"密码", u"用户级别"};
const char16_t *const Fields[] = {u"UserName", u"Password", u"UserLevel"};

} // namespace

UserGridModel::UserGridModel(RecordSet *recordSet, QObject *parent)
    : RecordSetModel(recordSet, parent)
{}

int UserGridModel::fieldOf(int column) const
{
    if (!recordSet() || column < 0 || column >= ColumnCount)
        return -1;
    return recordSet()->fieldIndex(QString::fromUtf16(Fields[column]));
}

int UserGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !recordSet() ? 0 : int(ColumnCount);
}

QVariant UserGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (index.column() == PasswordColumn) {
        // Neither the stored text nor its hash ever leaves the row.
        if (role == Qt::DisplayRole)
            return mask();
        // Editors get an empty string; the remaining roles get no value, so this column does not
        // reach the alignment rules below.
        return role == Qt::EditRole ? QVariant(QString()) : QVariant();
    }
    const int field = fieldOf(index.column());
    if (field < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(recordSet()->valueAt(index.row(), field));
    case Qt::EditRole:
        return recordSet()->valueAt(index.row(), field);
    case Qt::TextAlignmentRole:
        return index.column() == UserLevelColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant UserGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromUtf16(Headers[section]);
    return RecordSetModel::headerData(section, orientation, role);
}

Qt::ItemFlags UserGridModel::flags(const QModelIndex &index) const
{
    // dgUser_BeforeCellEdit: the user name and the level are never edited in
    // the grid.
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Without a record set or a Password field fieldOf gives -1 and the cell stays read-only.
    // setData tests this flag, so it can use the field index without checking it again.
    if (index.isValid() && index.column() == PasswordColumn && fieldOf(PasswordColumn) >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool UserGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString password = value.toString();
    // Tested before the row change, so an editor committed while blank neither moves the current
    // row nor causes a pending one to be saved.
    if (password.isEmpty()) {
        emit passwordRefused(QStringLiteral("密码不能为空,该用户的密码没有改变!"));
        return false;
    }
    // setValue takes no row number and writes to the current row, so the edited row has to become
    // current first; otherwise the hash would land in another user's record.
    if (!setCurrentRow(index.row()))
        return false;
    const QString hash = HashPassword(password);
    // An empty result means that hashing failed. Storing it would overwrite the old password with
    // nothing, so the row is left as it was.
    if (hash.isEmpty()) {
        emit passwordRefused(QStringLiteral("不能计算密码的散列值,该用户的密码没有改变!"));
        return false;
    }
    if (!recordSet()->setValue(fieldOf(PasswordColumn), hash)) {
        emit passwordRefused(recordSet()->lastError().message);
        return false;
    }
    return true;
}

QWidget *PasswordCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *box = new PasswordBox(parent);
    box->setFrame(false);
    return box;
}

void PasswordCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    Q_UNUSED(editor)
    Q_UNUSED(index)
    // A new password is typed afresh; the box never shows what is stored.
}

void PasswordCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                        const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QLineEdit *>(editor)) {
        // The model receives the clear text and does the hashing itself. Its result is not needed
        // here, and the box is emptied whether or not the password was taken.
        model->setData(index, box->text());
        box->clear();
    }
}
