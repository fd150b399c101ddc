#pragma once

#include "PeriodListForm.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

// 操作记录: the trail of changes to the master data and the users (see
// AuditTrail.h), newest first, for the period of the toggle that is down,
// narrowed to one table, one user and a text found in the row's name or its
// values, with how many months of records the daily backup keeps. For
// administrators only (the main window checks before it opens the form). The
// form never writes to the database.
class frmAuditTrail : public PeriodListForm
{
    Q_OBJECT

public:
    explicit frmAuditTrail(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QComboBox *cboTable() const { return m_table; }
    QComboBox *cboUser() const { return m_user; }
    QLineEdit *txtSearch() const { return m_search; }
    QPushButton *cmdSearch() const { return m_cmdSearch; }
    QSpinBox *spnKeepMonths() const { return m_keep; }

    // Reads the period shown again under the narrowing chosen now.
    void cmdSearch_Click();

protected:
    QString periodQuery(const PeriodCondition &condition) const override;
    QVariantList periodParams(const PeriodCondition &condition) const override;
    QString totalsText() const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The WHERE of the period and the narrowing, and its values.
    QString conditions(const PeriodCondition &condition, QVariantList *params) const;

    QComboBox *m_table = nullptr;
    QComboBox *m_user = nullptr;
    QLineEdit *m_search = nullptr;
    QPushButton *m_cmdSearch = nullptr;
    QSpinBox *m_keep = nullptr;
    QList<QWidget *> m_filterRow;
};
