#pragma once

#include "CommitOffThread.h"
#include "SaleReturn.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class RecordSet;
class RecordSetModel;
class ReturnMarks;
class clsCurrentDb;

// The return of copies of one recorded sale line, opened from the sale
// screen's grid: it lists the sales of that sale's member, shows the line
// chosen there and what can still be returned, takes the quantity and the
// reason, and shows the refund as the quantity stands. Scanning a book's code
// chooses the member's latest sale of that book that has copies left. "作废"
// takes back the whole line of a sale made today, for a sale entered by
// mistake. "确定" records it through CommitReturn, which checks everything
// again inside its transaction; a refusal is told and keeps what was typed.
class frmBookReturn : public QDialog
{
    Q_OBJECT

public:
    frmBookReturn(clsCurrentDb &db, qint64 saleId, QWidget *parent = nullptr);

    // Reads the line; false, after telling why, when there is nothing to return.
    bool Form_Load();

    // The member's sales, newest first; the line shown is the current row.
    QTableView *lstSales() const { return m_lstSales; }
    // The list's marks of what came back of each sale, as on the sale screen.
    const ReturnMarks *marks() const { return m_marks; }
    QLabel *lblSale() const { return m_lblSale; }
    QLabel *lblLeft() const { return m_lblLeft; }
    QLabel *lblRefund() const { return m_lblRefund; }
    QLineEdit *txtQuantity() const { return m_txtQuantity; }
    QPlainTextEdit *txtReason() const { return m_txtReason; }
    QCheckBox *chkVoid() const { return m_chkVoid; }
    QPushButton *cmdOK() const { return m_cmdOK; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    const SaleLine &line() const { return m_line; }

    void cmdOK_Click();
    // A book's code scanned in the dialog.
    void codeScanned(const QString &code);
    // The day a void must fall on; the local clock's date unless set.
    void setToday(const QDate &today) { m_today = today; }

signals:
    // A return was recorded; the dialog closes after.
    void returnRecorded(const ReturnOutcome &outcome);

private:
    // Reads and shows the sale line saleId; false, after telling why, when it cannot be read.
    bool chooseSale(qint64 saleId);
    void listMemberSales();
    void lstSales_RowChanged(int row);
    void showLine();
    void showRefund();
    void chkVoid_Click();
    QDate today() const;

    clsCurrentDb &m_db;
    CommitOffThread m_committer{m_db};
    qint64 m_saleId;
    SaleLine m_line;
    QDate m_today;
    std::unique_ptr<RecordSet> m_sales;
    RecordSetModel *m_salesModel = nullptr;
    QTableView *m_lstSales = nullptr;
    ReturnMarks *m_marks = nullptr;
    QLabel *m_lblSale = nullptr;
    QLabel *m_lblLeft = nullptr;
    QLabel *m_lblRefund = nullptr;
    QLineEdit *m_txtQuantity = nullptr;
    QPlainTextEdit *m_txtReason = nullptr;
    QCheckBox *m_chkVoid = nullptr;
    QPushButton *m_cmdOK = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QLabel *m_lblBusy = nullptr;
};
