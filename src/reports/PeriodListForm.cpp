/*
 * Runs a list screen over one query result: it builds the controls, opens the query, and fills the
 * rows, the totals line and the period label from the result. Form_Load, QueryByPeriod and
 * refreshIfChanged go through openResult and then ListViewLoadData, in that order, so m_result is
 * replaced before the view reads it. The list model borrows m_result and must let go of it before
 * it is reset or destroyed. The derived class's totalsText is needed from Form_Load on, which is
 * why Form_Load is called after construction and not by the constructor.
 */
#include "PeriodListForm.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "ExportToExcel.h"
#include "Messages.h"
#include "PeriodSpan.h"
#include "RecordSet.h"
#include "ReportForm.h"
#include "ReportPrint.h"
#include "SalesFigures.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

constexpr int ListTop = 600;
constexpr int BottomMargin = 100;
constexpr int TotalsHeight = 300;
constexpr int ToggleLeft = 120;
// The toggles and buttons stand in a row along the top, the days the period
// covers on a line under them, above the list.
constexpr int ToggleTop = 45;
constexpr int ToggleWidth = 1215;
constexpr int ToggleHeight = 330;
constexpr int SpanTop = ToggleTop + ToggleHeight;
constexpr int SpanHeight = ListTop - SpanTop;
constexpr int TogglePitch = 1335;
constexpr int ButtonWidth = 1095;
constexpr int PreviewWidth = 1335;
constexpr int ButtonPitch = 1215;
constexpr int ButtonRightMargin = 120;

} // namespace

PeriodListForm::PeriodListForm(const char *objectName, Texts texts,
                               QList<ReportListModel::Column> columns, clsCurrentDb *db,
                               QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_db(db)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(m_texts.caption);

    m_toggles =
        new PeriodToggles(m_texts.toggles, this, [this](int index) { QueryByPeriod(index); });
    // Toggle i starts at 120 + i * 1335 twips, so toggle 2 stands at 2790, and 1335 - 1215 = 120
    // twips separate neighbours.
    for (int i = 0; i < m_toggles->count(); ++i)
        chkDate(i)->setGeometry(
            TwipsRect(ToggleLeft + i * TogglePitch, ToggleTop, ToggleWidth, ToggleHeight));
    m_command1 = new QPushButton(QStringLiteral("打印"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    connect(m_command1, &QPushButton::clicked, this, &PeriodListForm::Command1_Click);
    m_preview = new QPushButton(QStringLiteral("打印预览…"), this);
    m_preview->setObjectName(QStringLiteral("cmdPreview"));
    connect(m_preview, &QPushButton::clicked, this, &PeriodListForm::cmdPreview_Click);
    m_command2 = new QPushButton(QStringLiteral("关闭"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    connect(m_command2, &QPushButton::clicked, this, &PeriodListForm::Command2_Click);
    SetCancelButton(this, m_command2);

    m_list =
        new ReportListModel(std::move(columns), QStringLiteral("a"), QStringLiteral("ID"), this);
    m_lvw = MakeReportList(m_list, this);

    m_lblSpan = new QLabel(this);
    m_lblSpan->setObjectName(QStringLiteral("lblSpan"));
    m_lblSpan->setGeometry(TwipsRect(ToggleLeft, SpanTop, 4 * TogglePitch, SpanHeight));

    m_lblTotals = new QLabel(this);
    m_lblTotals->setObjectName(QStringLiteral("lblTotals"));

    resize(Pixels(12000), Pixels(7200));
}

// m_result is a member and dies before QWidget's destructor deletes the child model, so without
// this call the model would still point at a destroyed result in between.
PeriodListForm::~PeriodListForm()
{
    // The list lets go of the result before it goes.
    m_list->setRecordSet(nullptr);
}

clsCurrentDb &PeriodListForm::database() const
{
    return m_db ? *m_db : CurrentDb();
}

void PeriodListForm::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    m_period = Period::All;
    m_toggle = -1;
    openResult(m_texts.loadQuery, {});
    ListViewLoadData();
    // Brought back to the front, it shows what was sold or returned meanwhile.
    WhenActivatedAgain(this, [this] { refreshIfChanged(); });
}

QVariantList PeriodListForm::dataVersion() const
{
    return m_texts.versionQuery.isEmpty() ? SalesDataVersion(database())
                                          : DataVersion(database(), m_texts.versionQuery);
}

void PeriodListForm::refreshIfChanged()
{
    // An empty version cannot show that the rows are unchanged, so it leads to a new read just as
    // a different one does.
    const QVariantList now = dataVersion();
    if (!now.isEmpty() && now == m_version)
        return;
    // The stored query and values run again, so the period still counts from the day of the click,
    // even after midnight. The arguments are the very members openResult assigns to, and those
    // assignments leave them as they were.
    openResult(m_sql, m_params);
    ListViewLoadData();
}

// Replaces m_result and leaves the model without a result, so the caller must follow with
// ListViewLoadData. When the query fails m_result stays null, the reason is shown, and
// resultReplaced is emitted all the same.
void PeriodListForm::openResult(const QString &sql, const QVariantList &params)
{
    m_list->setRecordSet(nullptr);
    m_result.reset();
    m_sql = sql;
    m_params = params;
    // The version is read before the rows: a change that lands between the two makes the next
    // comparison differ and costs one extra read, while the other order would miss it.
    m_version = dataVersion();
    clsCurrentDb &db = database();
    m_result = db.OpenRecordset(sql, CursorType::Keyset, LockType::Optimistic, params);
    if (!m_result)
        ShowMessage(m_texts.readFailure + db.lastError().message, Desktop::Information);
    emit resultReplaced();
}

void PeriodListForm::ListViewLoadData()
{
    m_list->setRecordSet(m_result.get());
    m_lblTotals->setText(totalsText());
    showSpan();
}

void PeriodListForm::showSpan()
{
    // The last day of a row shown, for a span that reaches ahead of today.
    QDate latest;
    // Rows are scanned for the week alone. A negative column index ends the loop before its first
    // row, and invalid dates are passed over; rows of 3, 9 and 7 May give 9 May.
    if (m_period == Period::Week && m_result) {
        const int column = m_result->fieldIndex(m_texts.dateColumn);
        for (int row = 0; column >= 0 && row < m_result->recordCount(); ++row) {
            const QDate day = m_result->valueAt(row, column).toDate();
            if (day.isValid() && (!latest.isValid() || day > latest))
                latest = day;
        }
    }
    m_lblSpan->setText(PeriodSpanText(
        m_period, m_periodDay.isValid() ? m_periodDay : QDate::currentDate(), latest));
}

void PeriodListForm::QueryByPeriod(int index)
{
    m_toggle = index;
    m_period = PeriodFromIndex(index);
    // The day is fixed once here, so the query's condition and the label count from the same date.
    // It must precede periodOn, which reads m_period and m_periodDay.
    m_periodDay = m_today.isValid() ? m_today : QDate::currentDate();
    const PeriodCondition condition = periodOn(m_texts.dateColumn);
    openResult(periodQuery(condition), periodParams(condition));
    ListViewLoadData();
}

PeriodCondition PeriodListForm::periodOn(const QString &column) const
{
    return PeriodFilter(m_period, column, m_periodDay);
}

QPushButton *PeriodListForm::chkDate(int index) const
{
    return m_toggles->chkDate(index);
}

void PeriodListForm::chkDate_Click(int index)
{
    m_toggles->chkDate_Click(index);
}

void PeriodListForm::Command1_Click()
{
    if (m_result)
        ExportToExcel(*m_result, windowTitle());
}

void PeriodListForm::Command2_Click()
{
    CloseForm(this);
}

void PeriodListForm::cmdPreview_Click()
{
    // Every page of a preview is drawn before it shows: a long list is
    // previewed only when the person says so.
    constexpr int LongList = 5000;
    constexpr int RowsPerPage = 60;
    const int rows = m_list->rowCount();
    // The page count is an estimate: 5001 rows give 5001 / 60 + 1 = 84 pages. The default is the
    // second button, so Enter alone does not start a long preview.
    if (rows > LongList &&
        ShowMessage(QStringLiteral("列表有 %1 行,约 %2 页,打印预览要准备一会儿。确定要预览吗?")
                        .arg(rows)
                        .arg(rows / RowsPerPage + 1),
                    Desktop::Question + Desktop::YesNo + Desktop::DefaultButton2) != Desktop::Yes)
        return;
    PrintedReport report;
    report.title = windowTitle();
    report.period =
        (m_toggle >= 0 ? chkDate(m_toggle)->text() + QStringLiteral("    ") : QString()) +
        m_lblSpan->text();
    report.table = m_list;
    report.totals = m_lblTotals->text();
    PreviewReport(report);
}

int PeriodListForm::ListItem(const QString &key) const
{
    return m_list->rowOfKey(key);
}

void PeriodListForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    int right = width - Pixels(ButtonRightMargin);
    // Placed from the right edge inwards with gaps of 120 twips: 120 + 1095 + 120 + 1335 + 120 +
    // 1095 puts the left edge of m_command1 3885 twips from the right, before rounding to pixels.
    for (QPushButton *button : {m_command2, m_preview, m_command1}) {
        const int buttonWidth = Pixels(button == m_preview ? PreviewWidth : ButtonWidth);
        right -= buttonWidth;
        button->setGeometry(right, Pixels(ToggleTop), buttonWidth, Pixels(ToggleHeight));
        right -= Pixels(ButtonPitch - ButtonWidth);
    }
    // The list takes the inner width and the height down to the totals line
    // and the bottom margin; a size that cannot be applied is skipped.
    const int height = event->size().height() - Pixels(ListTop + TotalsHeight + BottomMargin);
    if (width < 0 || height < 0)
        return;
    m_lvw->setGeometry(0, Pixels(ListTop), width, height);
    m_lblTotals->setGeometry(Pixels(ToggleLeft), Pixels(ListTop) + height,
                             qMax(0, width - Pixels(ToggleLeft)), Pixels(TotalsHeight));
}
