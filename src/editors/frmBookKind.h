#pragma once

#include "RecordEditorForm.h"

class ReorderLevelField;

// The book categories (tblBookKind), one row per category name. The stock-in
// form hands a name typed there over in Session().PendingBookKindName; this form
// proposes it for a blank name box after opening, Add and Edit.
class frmBookKind : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmBookKind(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *nameBox() const { return m_name; }
    // The reorder level of the category's books that have none of their own.
    QLineEdit *levelBox() const { return m_level; }

protected:
    void afterBind() override;
    void adoPrimaryRS_MoveComplete() override;
    QString rowProblem() const override;
    bool afterRowWritten(DbConnection &connection, const RowChange &change,
                         DbError *error) override;

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_level = nullptr;
    ReorderLevelField *m_levelField = nullptr;
};
