#pragma once

#include <QDate>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class RecordSet;
class ReportListModel;
class clsCurrentDb;

// 库存预警: the books whose stock is at or below their reorder level, with
// the copies sold on the last 7 and 30 days and the days the stock lasts at
// that rate (LowStock.h), fewest days first; a line under the list counts
// them. Read again when the form comes to the front again. "打印" copies the
// list into a workbook. The form never writes to the database.
class frmLowStock : public QWidget
{
    Q_OBJECT

public:
    explicit frmLowStock(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmLowStock() override;

    // Stamps the caption, fits the form into the main window and lists the books.
    void Form_Load();
    // Reads the list again.
    void Refresh();
    void Command1_Click();

    QTableView *lvw() const { return m_lvw; }
    ReportListModel *listModel() const { return m_list; }
    QLabel *lblTotals() const { return m_lblTotals; }
    QPushButton *Command1() const { return m_command1; }
    QPushButton *Command2() const { return m_command2; }
    RecordSet *result() const { return m_result.get(); }

    // The day the last 7 and 30 days end on; the local clock's date unless set.
    void setToday(const QDate &today) { m_today = today; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    clsCurrentDb &database() const;

    clsCurrentDb *m_db = nullptr;
    QDate m_today;
    std::unique_ptr<RecordSet> m_result;
    ReportListModel *m_list = nullptr;
    QTableView *m_lvw = nullptr;
    QLabel *m_lblTotals = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
};
