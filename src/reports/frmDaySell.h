#pragma once

#include "PeriodListForm.h"

// Sales by period: the sale lines of tblBookSell in member-name order, for the
// period of the toggle that is down (PeriodListForm), with the totals of the
// period under the list: what was sold, what returns took back in the period
// (by the day of the return) and the net. "打印" copies the rows shown into a
// new workbook. The form never writes to the database.
class frmDaySell : public PeriodListForm
{
    Q_OBJECT

public:
    explicit frmDaySell(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QString totalsText() const override;
};
