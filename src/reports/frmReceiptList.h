#pragma once

#include "PeriodListForm.h"

class QPushButton;

// The receipts (销售管理 → 小票记录) of the period of the toggle that is down,
// newest first, each with its lines, its total and its payment, and under the
// list how many and their sum. "补打小票" prints again the receipt of the
// current row, as it was first printed. The form never writes to the database.
class frmReceiptList : public PeriodListForm
{
    Q_OBJECT

public:
    explicit frmReceiptList(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QPushButton *cmdReprint() const { return m_cmdReprint; }
    void cmdReprint_Click();

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QString totalsText() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *m_cmdReprint = nullptr;
};
