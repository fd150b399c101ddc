#pragma once

#include "RecordEditorForm.h"

// The groups (work units, tblUnit) that members belong to: name, legal
// representative, address and two telephones. The member form hands a group
// name typed there over in Session().PendingUnitName; this form proposes it
// for an empty name box after opening and at every Add. Its Cancel stands at
// 1200 twips, 13 left of the other editors'.
class frmUnit : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmUnit(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }

private:
    QLineEdit *m_name = nullptr;
};
