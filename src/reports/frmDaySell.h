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

    // "销售图表": asks for the charts of the period shown (the toggle's
    // index; 3, all, at load).
    void cmdChart_Click();
    QPushButton *cmdChart() const { return m_chart; }

signals:
    void chartAsked(int toggle);

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QString totalsText() const override;

private:
    QPushButton *m_chart = nullptr;
};
