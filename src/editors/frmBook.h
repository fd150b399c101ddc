#pragma once

#include "RecordEditorForm.h"

class ReorderLevelField;

class QLabel;

// The books in stock (tblBook): category, title, quantity, sale unit price and
// a remark; one book per category and title. The category is chosen in the
// combo usrBookKind over the row's hidden category box; a category that does
// not exist yet is handed to the category editor in
// Session().PendingBookKindName.
//
// The box txtIsbn takes a book's code, typed or scanned (BookCode): while
// browsing, a code the shop has takes the clerk to its book (asking which
// when it names several), and an unknown one starts a new book with the code
// filled in; while adding or editing, it is a code of the book, saved with it
// in its stored form. lblCodes shows the current book's codes. The codes
// live in tblBook's own table of codes, so tblBook keeps its columns.
class frmBook : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmBook(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    QLineEdit *txtIsbn() const { return m_txtIsbn; }
    QLabel *lblCodes() const { return m_lblCodes; }
    QPushButton *cmdInStoreCode() const { return m_cmdInStoreCode; }

    // What Enter in txtIsbn does with its text; a scanner's code comes here too.
    void takeCode(const QString &text);
    void cmdInStoreCode_Click();

    usrCombo *usrBookKind() const { return m_usrBookKind; }
    QPushButton *Command1() const { return m_command1; }
    QLineEdit *titleBox() const { return m_title; }
    QLineEdit *quantityBox() const { return m_quantity; }
    QLineEdit *priceBox() const { return m_price; }
    // The book's own reorder level; empty: its category's.
    QLineEdit *levelBox() const { return m_level; }

    void usrBookKind_NoDataOpenForm();
    void Command1_Click();
    // Prints barcode labels of the current book: its first code, title and price.
    void cmdLabels_Click();
    QPushButton *cmdLabels() const { return m_cmdLabels; }

protected:
    bool checkBeforeSave(DbConnection &connection, DbError *error) override;
    QString rowProblem() const override;
    bool afterRowWritten(DbConnection &connection, const RowChange &change,
                         DbError *error) override;
    void afterBind() override;
    void endOfAdd() override;
    void endOfEdit() override;
    bool startOfUpdate() override;
    void endOfUpdate() override;
    void adoPrimaryRS_MoveComplete() override;

private:
    // Takes the clerk to the book of that ID; false when it is no longer there.
    bool goToBook(qint64 bookId);
    void showCodes();
    // Writes the code Update is saving (or the in-store code asked for) to
    // the book, inside the transaction of the row's save.
    bool writePendingCode(DbConnection &connection, qint64 bookId, DbError *error);
    void clearPendingCode();

    // The code Update saves with the row, once checked and answered for.
    struct PendingCode
    {
        QString code;
        bool unchecked = false;
        bool inStore = false; // an in-store code, made when the book has its ID
        bool written = false; // inside the save's transaction
    };
    PendingCode m_pending;
    bool m_inStoreAsked = false;
    qint64 m_editingId = 0; // the book Edit started on

    QLineEdit *m_txtIsbn = nullptr;
    QLabel *m_lblCodes = nullptr;
    QPushButton *m_cmdInStoreCode = nullptr;

    usrCombo *m_usrBookKind = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_cmdLabels = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_price = nullptr;
    QLineEdit *m_level = nullptr;
    ReorderLevelField *m_levelField = nullptr;
};
