#pragma once

#include "RecordEditorForm.h"

// The book categories (tblBookKind), one row per category name. The stock-in
// form hands a name typed there over in Session().PendingBookKindName; this form
// proposes it for a blank name box after opening, Add and Edit.
class frmBookKind : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmBookKind(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }

private:
    QLineEdit *m_name = nullptr;
};
