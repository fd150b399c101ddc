#pragma once

#include "RecordEditorForm.h"

// The payment kinds the sale screen offers (tblPayKind), in their order; 现金
// marks a kind paid in cash, for which the clerk types the amount handed over
// and sees the change. Only an administrator may change the list: every save
// and delete checks it again.
class frmPayKind : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmPayKind(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }

protected:
    void afterBind() override;

private:
    QLineEdit *m_name = nullptr;
};
