#pragma once

#include "PeriodListForm.h"

// 离线冲突: the baskets a counter sold while the server was away that the
// server marked when it recorded them, newest first, for the period of the
// toggle that is down. A basket whose price or rate had changed meanwhile
// lists its lines as sold (价格已变); a line that sold copies the stock lacked
// (库存冲突) lists with how many were lacking and, on a row each, the sales of
// that book that had taken the last copies before it, so that both sides of
// the conflict are seen together. For administrators only (the main window
// checks before it opens the form). The form never writes to the database.
class frmOfflineConflicts : public PeriodListForm
{
    Q_OBJECT

public:
    explicit frmOfflineConflicts(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QString totalsText() const override;
};
