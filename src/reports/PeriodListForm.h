#pragma once

#include "PeriodFilter.h"
#include "ReportListModel.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <memory>

class PeriodToggles;
class QLabel;
class QPushButton;
class QTableView;
class RecordSet;
class clsCurrentDb;

// A read-only list of the rows of one period, with the four period toggles
// (today, the seven-day span around today, this month, all) and the days they
// cover on a line under them, "打印" that copies the rows shown into a new
// workbook, "打印预览…" that previews and prints the list as shown with its
// period and totals, "关闭", and a totals line under the list.
// The sales by period and the list of returns are its two forms: each names
// its texts, its columns, its query of one period and its totals.
//
// At load every row is listed and no toggle is down. The four toggles act as
// one exclusive group: a click on a toggle releases the others and runs its
// query; a click on the toggle already down keeps it down and runs its query
// again. The list changes then, and when the form is brought to the front
// again after the sales or returns changed meanwhile: the same period is read
// again.
class PeriodListForm : public QWidget
{
    Q_OBJECT

public:
    ~PeriodListForm() override;

    // Stamps the caption, fits the form into the main window and lists every row.
    void Form_Load();
    // Refills the list (and its totals) from the current result.
    void ListViewLoadData();
    // Replaces the current result by the rows of period index (0 to 3).
    void QueryByPeriod(int index);
    void chkDate_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void cmdPreview_Click();

    QPushButton *chkDate(int index) const;
    QPushButton *Command1() const { return m_command1; }
    QPushButton *Command2() const { return m_command2; }
    QLabel *lblSpan() const { return m_lblSpan; }
    QPushButton *cmdPreview() const { return m_preview; }
    QTableView *lvw() const { return m_lvw; }
    ReportListModel *listModel() const { return m_list; }
    QLabel *lblTotals() const { return m_lblTotals; }
    // The current result; null when its query failed.
    RecordSet *result() const { return m_result.get(); }
    // The row of the list item with key ("a" and the row's ID); -1 for none.
    int ListItem(const QString &key) const;

    // The toggle whose period is shown; -1 at load, when every row is.
    int toggleShown() const { return m_toggle; }

    // The day the periods are counted from; the local clock's date unless set.
    void setToday(const QDate &today) { m_today = today; }

signals:
    // The current result was opened again (at load and by each period query).
    void resultReplaced();

protected:
    struct Texts
    {
        QString caption;
        QStringList toggles; // the captions of chkDate(0) to chkDate(3)
        QString loadQuery;   // the rows listed at load
        QString dateColumn;  // the column the periods select on
        QString readFailure; // told before the database's reason when a query fails
        // One row that changes whenever the rows listed may have changed;
        // empty: the sales and the returns.
        QString versionQuery = {};
    };
    PeriodListForm(const char *objectName, Texts texts, QList<ReportListModel::Column> columns,
                   clsCurrentDb *db, QWidget *parent);

    // The query of the rows of a period, with condition.where in its WHERE;
    // the condition is empty for every row.
    virtual QString periodQuery(const PeriodCondition &condition) const = 0;
    // Its bound values: the condition's, and those of what the form adds.
    virtual QVariantList periodParams(const PeriodCondition &condition) const
    {
        return condition.params;
    }
    // The line under the list for the current result.
    virtual QString totalsText() const = 0;

    // The period of the rows shown as a condition on column: empty at load
    // and for all.
    PeriodCondition periodOn(const QString &column) const;
    clsCurrentDb &database() const;
    // The toggle whose period is shown; -1 while every row is shown since load.
    int currentToggle() const { return m_toggle; }

    void resizeEvent(QResizeEvent *event) override;

private:
    void openResult(const QString &sql, const QVariantList &params);
    void showSpan();
    // What the rows listed look like now (Texts::versionQuery), to tell
    // whether they changed.
    QVariantList dataVersion() const;
    void refreshIfChanged();

    Texts m_texts;
    clsCurrentDb *m_db = nullptr;
    std::unique_ptr<RecordSet> m_result;
    Period m_period = Period::All;
    QDate m_periodDay; // the today of the period shown
    QDate m_today;
    PeriodToggles *m_toggles = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QLabel *m_lblSpan = nullptr;
    QPushButton *m_preview = nullptr;
    int m_toggle = -1; // the toggle whose period is shown; -1 at load
    QString m_sql;     // the query of the rows shown, and its values
    QVariantList m_params;
    QVariantList m_version;
    QTableView *m_lvw = nullptr;
    ReportListModel *m_list = nullptr;
    QLabel *m_lblTotals = nullptr;
};
