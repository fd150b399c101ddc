#pragma once

#include <QDate>
#include <QWidget>

#include <memory>

class PeriodToggles;
class QLabel;
class QPushButton;
class QTableView;
class RecordSet;
class ReportListModel;
class clsCurrentDb;

// Sales by period: the sale lines of tblBookSell in member-name order, for the
// period of the toggle that is down (today, the seven-day span around today,
// this month, all), with their count and totals under the list. "打印" copies
// the rows shown into a new workbook. The form never writes to the database.
//
// At load every sale is listed and no toggle is down. The four toggles act as
// one exclusive group: a click on a toggle releases the others and runs its
// query; a click on the toggle already down keeps it down and runs its query
// again. The list changes only then.
class frmDaySell : public QWidget
{
    Q_OBJECT

public:
    explicit frmDaySell(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmDaySell() override;

    // Stamps the caption, fits the form into the main window and lists every sale.
    void Form_Load();
    // Refills the list (and its totals) from the current result.
    void ListViewLoadData();
    // Replaces the current result by the sales of period index (0 to 3).
    void QueryByPeriod(int index);
    void chkDate_Click(int index);
    void Command1_Click();
    void Command2_Click();

    QPushButton *chkDate(int index) const;
    QPushButton *Command1() const { return m_command1; }
    QPushButton *Command2() const { return m_command2; }
    QTableView *lvw() const { return m_lvw; }
    ReportListModel *listModel() const { return m_list; }
    QLabel *lblTotals() const { return m_lblTotals; }
    // The current result; null when its query failed.
    RecordSet *result() const { return m_result.get(); }
    // The row of the list item with key ("a" and the row's ID); -1 for none.
    int ListItem(const QString &key) const;

    // The day the periods are counted from; the local clock's date unless set.
    void setToday(const QDate &today) { m_today = today; }

signals:
    // The current result was opened again (at load and by each period query).
    void resultReplaced();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void openResult(const QString &sql, const QVariantList &params);

    clsCurrentDb *m_db = nullptr;
    std::unique_ptr<RecordSet> m_result;
    QDate m_today;
    PeriodToggles *m_toggles = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QTableView *m_lvw = nullptr;
    ReportListModel *m_list = nullptr;
    QLabel *m_lblTotals = nullptr;
};
