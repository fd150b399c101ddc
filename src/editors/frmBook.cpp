#include "frmBook.h"

#include "NameFold.h"
#include "NumberBox.h"
#include "RecordSet.h"
#include "frmBookKind.h"
#include "usrCombo.h"

#include <QLineEdit>
#include <QPushButton>

// One book per category and title. A file's index tells them apart for A-Z
// only, a server's for every letter: the rows to save are checked with the
// program's fold on both.
bool frmBook::checkBeforeSave(DbConnection &connection, DbError *error)
{
    RecordSet *rs = adoPrimaryRS();
    const int id = rs->fieldIndex(QStringLiteral("ID"));
    const int kind = rs->fieldIndex(QStringLiteral("书籍类别"));
    const int title = rs->fieldIndex(QStringLiteral("书籍名称"));
    QList<NamedRow> rows;
    rows.reserve(rs->recordCount());
    for (int row = 0; row < rs->recordCount(); ++row)
        rows.append({rs->valueAt(row, id).toLongLong(),
                     {rs->valueAt(row, kind).toString(), rs->valueAt(row, title).toString()}});
    return CheckNamesApart(connection, QStringLiteral("tblBook"),
                           {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")}, rows, error);
}

frmBook::frmBook(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("书籍入库"),
                       QStringLiteral("select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 from "
                                      "tblBook Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    addLabel(2, QStringLiteral("*书籍类别:"), 120, 450);
    m_usrBookKind = addLookupField(
        2, QStringLiteral("书籍类别"), QStringLiteral("Select 书籍类别名称 from tblBookKind"),
        {1440, 405, 2880, 300}, true, SelectorField::Copy::AtEveryChoice);
    m_usrBookKind->setObjectName(QStringLiteral("usrBookKind"));
    m_command1 = addButton("Command1", QStringLiteral("新增"), {4440, 405, 735, 300});
    addLabel(3, QStringLiteral("*书籍名称:"), 120, 810);
    m_title = addTextField(3, QStringLiteral("书籍名称"), {1440, 765, 3735, 300}, true);
    addLabel(4, QStringLiteral("*书籍数量:"), 120, 1170);
    m_quantity = addTextField(4, QStringLiteral("书籍数量"), {1440, 1125, 1095, 300}, true);
    MakeNumberBox(m_quantity, NumberKind::Whole);
    addLabel(5, QStringLiteral("*售书单价:"), 2760, 1170);
    m_price = addTextField(5, QStringLiteral("书籍单价"), {4080, 1125, 1095, 300}, true);
    MakeNumberBox(m_price, NumberKind::Money);
    addLabel(1, QStringLiteral("备注:"), 5520, 165);
    addMemoField(1, QStringLiteral("备注"), {5520, 405, 3000, 1800});
    setGridPlace(2400, 3975);
    setDesignSize(8700, 6975);
    setCheckOrder({m_price, m_quantity, m_title, m_usrBookKind});

    connect(m_usrBookKind, &usrCombo::NoDataOpenForm, this, &frmBook::usrBookKind_NoDataOpenForm);
    connect(m_command1, &QPushButton::clicked, this, &frmBook::Command1_Click);
}

void frmBook::usrBookKind_NoDataOpenForm()
{
    openWithPendingName<frmBookKind>(&SessionState::PendingBookKindName, m_usrBookKind->text());
}

void frmBook::Command1_Click()
{
    usrBookKind_NoDataOpenForm();
}
