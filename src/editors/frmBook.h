#pragma once

#include "RecordEditorForm.h"

// The books in stock (tblBook): category, title, quantity, sale unit price and
// a remark; one book per category and title. The category is chosen in the
// combo usrBookKind over the row's hidden category box; a category that does
// not exist yet is handed to the category editor in
// Session().PendingBookKindName.
class frmBook : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmBook(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    usrCombo *usrBookKind() const { return m_usrBookKind; }
    QPushButton *Command1() const { return m_command1; }
    QLineEdit *titleBox() const { return m_title; }
    QLineEdit *quantityBox() const { return m_quantity; }
    QLineEdit *priceBox() const { return m_price; }

    void usrBookKind_NoDataOpenForm();
    void Command1_Click();

protected:
    bool checkBeforeSave(DbConnection &connection, DbError *error) override;

private:
    usrCombo *m_usrBookKind = nullptr;
    QPushButton *m_command1 = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_price = nullptr;
};
