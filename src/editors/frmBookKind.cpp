/*
 * Edits the category names that the book form's combo lists, one required name per row.
 */
#include "frmBookKind.h"

#include <QLineEdit>

frmBookKind::frmBookKind(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("tblBookKind"),
                       QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    m_name = addTextField(1, QStringLiteral("书籍类别名称"), {1800, 405, 3375, 300}, true);
    setGridPlace(840, 2535);
    addLabel(1, QStringLiteral("*书籍类别名称:"), 120, 450);
    setDesignSize(6000, 4305);
    // With true, Edit also offers the pending name, though a row that already has a name keeps it.
    setNamePrefill(m_name, &SessionState::PendingBookKindName, true, Blanks::AreEmpty);
}
