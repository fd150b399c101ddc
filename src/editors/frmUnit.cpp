/*
 * Builds the editor for the units members belong to, from five inputs numbered by their place in
 * the query, and takes over a unit name left by the member form.
 */
#include "frmUnit.h"

#include <QPushButton>

frmUnit::frmUnit(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(
          QStringLiteral("团体基本信息录入"),
          QStringLiteral("select ID,单位法人,单位名称,地址,电话,法人电话 from tblUnit Order by ID"),
          SaveStep::None, db, parent)
{
    addLabel(2, QStringLiteral("*单位名称:"), 120, 450);
    m_name = addTextField(2, QStringLiteral("单位名称"), {1440, 405, 2880, 300});
    addLabel(1, QStringLiteral("单位法人:"), 120, 810);
    addTextField(1, QStringLiteral("单位法人"), {1440, 765, 2880, 300});
    addLabel(4, QStringLiteral("电话:"), 120, 1170);
    addTextField(4, QStringLiteral("电话"), {1440, 1125, 2880, 300});
    addLabel(5, QStringLiteral("法人电话:"), 120, 1530);
    addTextField(5, QStringLiteral("法人电话"), {1440, 1485, 2880, 300});
    addLabel(3, QStringLiteral("地址:"), 4680, 165);
    addMemoField(3, QStringLiteral("地址"), {4680, 405, 3600, 1380});
    setGridPlace(2280, 3375);
    setDesignSize(8400, 6255);
    // Changes x only and keeps the y the button has at this point, so it has to follow the layout
    // calls. At 96 dpi, 1200 twips are 80 pixels.
    cmdCancel()->move(Pixels(1200), cmdCancel()->y());
    setNamePrefill(m_name, &SessionState::PendingUnitName, false, Blanks::AreText);
}
