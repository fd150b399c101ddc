/*
 * Builds the category editor from a name box bound to tblBookKind and a reorder level box that
 * stands outside the form's select. A ReorderLevelField carries the level. It is attached once the
 * form is bound, shows its value after a move, is asked for a problem with the row, and writes
 * through the connection the save hands over.
 */
#include "frmBookKind.h"

#include "NumberBox.h"
#include "ReorderLevelField.h"
#include "Twips.h"

#include <QLineEdit>

frmBookKind::frmBookKind(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("tblBookKind"),
                       QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    m_name = addTextField(1, QStringLiteral("书籍类别名称"), {1800, 405, 3375, 300}, true);
    setGridPlace(840, 2535);
    addLabel(1, QStringLiteral("*书籍类别名称:"), 120, 450);
    addLabel(2, QStringLiteral("默认预警数量:"), 5400, 450);
    // The select has no level column, so this box is made by hand and joined to the field order
    // separately.
    m_level = new QLineEdit(this);
    m_level->setObjectName(QStringLiteral("txtReorderLevel"));
    m_level->setGeometry(TwipsRect(6720, 405, 900, 300));
    MakeNumberBox(m_level, NumberKind::Whole);
    addToFieldOrder(m_level);
    m_levelField = new ReorderLevelField(ReorderLevelField::Of::Category, m_level, this);
    setDesignSize(7800, 4305);
    setNamePrefill(m_name, &SessionState::PendingBookKindName, true, Blanks::AreEmpty);
}

void frmBookKind::afterBind()
{
    m_levelField->attach(adoPrimaryRS(), &database());
}

void frmBookKind::adoPrimaryRS_MoveComplete()
{
    RecordEditorForm::adoPrimaryRS_MoveComplete();
    m_levelField->show();
}

QString frmBookKind::rowProblem() const
{
    return m_levelField->problem();
}

bool frmBookKind::afterRowWritten(DbConnection &connection, const RowChange &change, DbError *error)
{
    return m_levelField->write(connection, change, error);
}
