#pragma once

#include "StockCount.h"

#include <QWidget>

#include <functional>
#include <memory>

class clsCurrentDb;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class RecordSet;
class RecordSetModel;
class ScanReader;

// 库存盘点 (administrators): starts a count, takes the counted copies of
// each book (a code or title typed with its figure, a scan adding one, or a
// sheet loaded), shows the variance report of every book and applies the
// count or drops it (StockCount).
class frmStockCount : public QWidget
{
    Q_OBJECT

public:
    explicit frmStockCount(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmStockCount() override;
    void Form_Load();

    QLabel *lblCount() const { return m_lblCount; }
    QPushButton *cmdStart() const { return m_cmdStart; }
    QPushButton *cmdLoad() const { return m_cmdLoad; }
    QPushButton *cmdApply() const { return m_cmdApply; }
    QPushButton *cmdDrop() const { return m_cmdDrop; }
    QPushButton *cmdRecord() const { return m_cmdRecord; }
    QLineEdit *txtBook() const { return m_txtBook; }
    QLineEdit *txtQuantity() const { return m_txtQuantity; }
    QTableView *grid() const { return m_grid; }
    RecordSet *report() const { return m_report.get(); }
    const StockCount::Count &count() const { return m_count; }

    void cmdStart_Click();
    void cmdRecord_Click();
    void cmdLoad_Click();
    void cmdApply_Click();
    void cmdDrop_Click();
    // A scanned code: one copy more of its book.
    void takeScan(const QString &code);
    // Reads the count going on and its report again.
    void refresh();

private:
    clsCurrentDb &db();
    // Runs one write of the count as an administrator's; false after telling why.
    bool write(const std::function<bool(DbConnection &, DbError *)> &work);
    // The one book of a typed text, asking which when several; 0 when none.
    qint64 chooseBook(const QString &text);
    void takeCopies(const QString &text, qint64 quantity, bool add);
    void showState();

    clsCurrentDb *m_db = nullptr;
    StockCount::Count m_count;
    std::unique_ptr<RecordSet> m_report;
    RecordSetModel *m_model = nullptr;
    ScanReader *m_scan = nullptr;
    QLabel *m_lblCount = nullptr;
    QPushButton *m_cmdStart = nullptr;
    QPushButton *m_cmdLoad = nullptr;
    QPushButton *m_cmdApply = nullptr;
    QPushButton *m_cmdDrop = nullptr;
    QPushButton *m_cmdRecord = nullptr;
    QLineEdit *m_txtBook = nullptr;
    QLineEdit *m_txtQuantity = nullptr;
    QTableView *m_grid = nullptr;
};
