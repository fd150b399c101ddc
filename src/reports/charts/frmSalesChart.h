#pragma once

#include "SalesFigures.h"

#include <QDate>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

class PeriodToggles;
class QAbstractAxis;
class QBarCategoryAxis;
class QBarSet;
class QCategoryAxis;
class QChart;
class QChartView;
class QDateEdit;
class QLabel;
class QPagedPaintDevice;
class QPainter;
class QPushButton;
class QTabWidget;
class QValueAxis;
class clsCurrentDb;

// 销售图表: the sales of a period as bars, for the owner to read at a glance.
// The period is one of the four toggles of the sales by period (counted from
// today in the same way) or the days between two dates. Three views, each
// read when it is shown: the amount and the copies sold per day, week or
// month (the step that fits the period) with the period's totals under them;
// the ten books and the ten categories that sold most copies; and the
// purchases by the members' groups. Every bar is net of the returns made in
// the period (by the day of the return, as the totals line of the sales by
// period counts them); its tooltip tells what was sold, returned and the net.
// The view shown is saved as a picture or a PDF file into the exports folder,
// or printed. Brought back to the front after sales or returns changed, the
// window reads its period again. It never writes to the database.
class frmSalesChart : public QWidget
{
    Q_OBJECT

public:
    enum View { Trend, Top, Groups };
    // The charts of the three views: two of each.
    enum Chart { Amount, Copies, TopBooks, TopCategories, GroupAmount, GroupCopies, ChartCount };
    // The ten of the ranked views; groups beyond the first few are one bar.
    static constexpr int TopCount = 10;
    static constexpr int GroupBars = 15;

    explicit frmSalesChart(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmSalesChart() override;

    // Stamps the caption, fits the form into the main window and shows this
    // month (本月销售).
    void Form_Load();
    // The period of toggle index (0 to 3), as a click on it gives.
    void ShowToggle(int index);
    // The days first to last; the toggles are released.
    void ShowDays(const QDate &first, const QDate &last);
    void chkDate_Click(int index);
    void cmdDays_Click();
    void cmdImage_Click();
    void cmdPdf_Click();
    void cmdPrint_Click();
    void Command2_Click();

    // The view shown is saved as a PNG picture of size at path, under a line
    // with the window's name, the view and the period; false, with the
    // reason in the program's words, when it cannot be written.
    bool SaveImage(const QString &path, const QSize &size, QString *why) const;
    // Draws the view shown onto device as one page, under the window's name
    // and the period.
    bool PaintPage(QPagedPaintDevice *device) const;

    QPushButton *chkDate(int index) const;
    QDateEdit *dtpFirst() const { return m_first; }
    QDateEdit *dtpLast() const { return m_last; }
    QPushButton *cmdDays() const { return m_days; }
    QPushButton *cmdImage() const { return m_image; }
    QPushButton *cmdPdf() const { return m_pdf; }
    QPushButton *cmdPrint() const { return m_print; }
    QPushButton *Command2() const { return m_close; }
    QTabWidget *tabs() const { return m_tabs; }
    QLabel *lblSpan() const { return m_lblSpan; }
    QLabel *lblTotals() const { return m_lblTotals; }
    QChartView *chart(Chart which) const;
    // Each bar's value, name and tooltip in the order of the bars.
    QList<double> values(Chart which) const;
    QStringList names(Chart which) const;
    QStringList tips(Chart which) const;
    // The period chosen: the toggle and its days, or the two dates. The line
    // under the toggles, and the head of a picture or a page, say it with the
    // days the bars cover.
    QString periodText() const;

    // The day the periods are counted from; the local clock's date unless set.
    void setToday(const QDate &today) { m_today = today; }

signals:
    // A view was read anew from the database (for tests and benchmarks).
    void viewRead(int view);

private:
    // How a chart stands: bars in the order of time, the most first from
    // the top, or upright bars under their names.
    enum Layout { Time, Ranked, Named };
    struct Bars
    {
        Layout layout = Named;
        QChartView *view = nullptr;
        QChart *chart = nullptr;
        QBarSet *set = nullptr;
        QAbstractAxis *nameAxis = nullptr;
        QCategoryAxis *times = nullptr;    // of a time chart
        QBarCategoryAxis *names = nullptr; // of the others
        QValueAxis *values = nullptr;
        bool whole = false; // copies: whole ticks
        QString title;
        QStringList shownNames;
        QStringList tips;
    };
    clsCurrentDb &database() const;
    QWidget *makeView(View view);
    void makeBars(Chart which, const QString &title, const QString &setName, const QString &axis,
                  bool money, Layout layout);
    void fill(Chart which, const QStringList &names, const QList<double> &values,
              const QStringList &tips, const QString &title);
    void showPeriod(const ChartPeriod &period, int toggle);
    void readView(int view);
    void readTrend();
    void readTop();
    void readGroups();
    void refreshIfChanged();
    void failed(const QString &why);
    // Draws the charts of the view shown into target, as they stand on the
    // screen, scaled to fill it; under the amounts and copies their totals.
    void paintView(QPainter &painter, const QRect &target) const;
    QString exportPath(const QString &suffix) const;

    clsCurrentDb *m_db = nullptr;
    QDate m_today;
    ChartPeriod m_period;
    int m_toggle = -1;
    bool m_stale[3] = {true, true, true};
    QVariantList m_version;
    PeriodToggles *m_toggles = nullptr;
    QDateEdit *m_first = nullptr;
    QDateEdit *m_last = nullptr;
    QPushButton *m_days = nullptr;
    QPushButton *m_image = nullptr;
    QPushButton *m_pdf = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_lblSpan = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_lblTotals = nullptr;
    Bars m_bars[ChartCount];
};
