/*
 * Sets up the editor for tblPayKind on top of RecordEditorForm: the constructor hands over the
 * query and places one text field and one check box, and afterBind gives both write checks of the
 * record set the same permission test.
 */
#include "frmPayKind.h"

#include "RecordSet.h"
#include "UserRights.h"

#include <QLineEdit>

frmPayKind::frmPayKind(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("付款方式"),
                       QStringLiteral("select ID,付款方式,现金 from tblPayKind Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    addLabel(1, QStringLiteral("*付款方式:"), 120, 450);
    m_name = addTextField(1, QStringLiteral("付款方式"), {1440, 405, 2880, 300}, true);
    addLabel(2, QStringLiteral("现金(输入实收金额,显示找零):"), 120, 810);
    addCheckField(2, QStringLiteral("现金"), {3240, 765, 300, 300});
    setGridPlace(1200, 2535);
    setDesignSize(6000, 4305);
}

void frmPayKind::afterBind()
{
    // The administrator's, not the master data's rights.
    const auto administrator = [](DbConnection &connection, DbError *error) {
        // The user is looked up when a check runs, not when the form is bound.
        return RequirePermission(connection, CurrentLoggedInUser(), 100, error);
    };
    adoPrimaryRS()->setWriteChecks(administrator, administrator);
}
