/*
 * Builds the editor for tblStep on top of RecordEditorForm and supplies a check of the row's rate:
 * rowProblem gives the text of what is wrong, and problemBox gives the box it concerns.
 */
#include "frmStep.h"

#include "LevelRate.h"
#include "NumberBox.h"
#include "RecordSet.h"

#include <QLineEdit>

frmStep::frmStep(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(
          QStringLiteral("tblStep"),
          QStringLiteral("select ID,备注,等级打折率,等级名称 from tblStep Order by ID"),
          SaveStep::None, db, parent)
{
    addLabel(3, QStringLiteral("等级名称:"), 120, 450);
    m_name = addTextField(3, QStringLiteral("等级名称"), {1440, 405, 2400, 300});
    addLabel(2, QStringLiteral("等级打折率:"), 120, 810);
    m_rate = addTextField(2, QStringLiteral("等级打折率"), {1440, 765, 2400, 300});
    MakeNumberBox(m_rate, NumberKind::Money);
    addLabel(1, QStringLiteral("备注:"), 4200, 165);
    addMemoField(1, QStringLiteral("备注"), {4200, 405, 3600, 1125});
    setGridPlace(1680, 3255);
    setDesignSize(8000, 5535);
    setNamePrefill(m_name, &SessionState::PendingStepName, false, Blanks::AreText);
}

QString frmStep::rowProblem() const
{
    // The rate comes from the record set, not from the text box; with no record set the result is
    // an empty string.
    RecordSet *rs = adoPrimaryRS();
    return rs ? RateProblem(rs->value(QStringLiteral("等级打折率"))) : QString();
}

QWidget *frmStep::problemBox() const
{
    return m_rate;
}
