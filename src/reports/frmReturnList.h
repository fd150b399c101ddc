#pragma once

#include "PeriodListForm.h"

// The returns and voids of sale lines, newest first, for the period of the
// toggle that is down (by the day of the return, PeriodListForm), each with
// the sale it undoes, and their count, copies and refunds under the list.
// Opened from the main window for users with permission 5 (报废查看). The form
// never writes to the database.
class frmReturnList : public PeriodListForm
{
    Q_OBJECT

public:
    explicit frmReturnList(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QString totalsText() const override;
};
