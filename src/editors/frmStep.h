#pragma once

#include "RecordEditorForm.h"

// The member levels (tblStep): a name, the share of the price its members pay
// (0.85 pays 85 %; a rate outside 0 to 1 is not saved, see LevelRate.h) and a
// remark. The member form hands a level name typed there
// over in Session().PendingStepName; this form proposes it for an empty name
// box after opening and at every Add.
class frmStep : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmStep(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }
    QLineEdit *rateBox() const { return m_rate; }

protected:
    QString rowProblem() const override;
    QWidget *problemBox() const override;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_rate = nullptr;
};
