#include "frmDaySell.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "ExportToExcel.h"
#include "Messages.h"
#include "PeriodFilter.h"
#include "RecordSet.h"
#include "ReportForm.h"
#include "ReportListModel.h"
#include "SalesTotals.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

const QString Caption = QStringLiteral("日销售");
const QString LoadQuery = QStringLiteral("SELECT * From tblBookSell  ORDER BY 会员名称");
const QString DateColumn = QStringLiteral("卖书时间");

constexpr int ListTop = 600;
constexpr int BottomMargin = 100;
constexpr int TotalsHeight = 300;
constexpr int ToggleLeft = 120;
constexpr int ToggleTop = 120;
constexpr int ToggleWidth = 1215;
constexpr int ToggleHeight = 375;
constexpr int TogglePitch = 1335;
constexpr int ButtonWidth = 1095;
constexpr int ButtonPitch = 1215;
constexpr int ButtonRightMargin = 120;

QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("会员名称"), QStringLiteral("会员名称")},
        {QStringLiteral("书籍类别"), QStringLiteral("书籍类别")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("书籍数量"), QStringLiteral("书籍数量")},
        {QStringLiteral("卖书时间"), QStringLiteral("卖书时间")},
        {QStringLiteral("收入价格"), QStringLiteral("收入价格")},
        {QStringLiteral("操作用户"), QStringLiteral("CurrentUser")},
        {QStringLiteral("备注"), QStringLiteral("备注")},
    };
}

} // namespace

frmDaySell::frmDaySell(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmDaySell"));
    setWindowTitle(Caption);

    m_toggles = new PeriodToggles({QStringLiteral("本日销售"), QStringLiteral("本周销售"),
                                   QStringLiteral("本月销售"), QStringLiteral("全部销售")},
                                  this, [this](int index) { QueryByPeriod(index); });
    for (int i = 0; i < m_toggles->count(); ++i)
        chkDate(i)->setGeometry(
            TwipsRect(ToggleLeft + i * TogglePitch, ToggleTop, ToggleWidth, ToggleHeight));
    m_command1 = new QPushButton(QStringLiteral("打印"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    connect(m_command1, &QPushButton::clicked, this, &frmDaySell::Command1_Click);
    m_command2 = new QPushButton(QStringLiteral("关闭"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    connect(m_command2, &QPushButton::clicked, this, &frmDaySell::Command2_Click);
    SetCancelButton(this, m_command2);

    m_list = new ReportListModel(listColumns(), QStringLiteral("a"), QStringLiteral("ID"), this);
    // A table view drawn as a report list: its rows are placed by arithmetic
    // alone (one height for all, no item per row), so that a million rows
    // open and scroll as quickly as a hundred.
    m_lvw = new QTableView(this);
    m_lvw->setObjectName(QStringLiteral("lvw"));
    m_lvw->setShowGrid(false);
    m_lvw->setWordWrap(false);
    m_lvw->setCornerButtonEnabled(false);
    m_lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvw->setModel(m_list);
    QHeaderView *rows = m_lvw->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_lvw->fontMetrics().height() + 4);
    QHeaderView *header = m_lvw->horizontalHeader();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_lvw->setColumnWidth(column, Pixels(column == 0 ? 1000 : 1440));

    m_lblTotals = new QLabel(this);
    m_lblTotals->setObjectName(QStringLiteral("lblTotals"));

    resize(Pixels(12000), Pixels(7200));
}

frmDaySell::~frmDaySell()
{
    // The list lets go of the result before it goes.
    m_list->setRecordSet(nullptr);
}

void frmDaySell::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    openResult(LoadQuery, {});
    ListViewLoadData();
}

void frmDaySell::openResult(const QString &sql, const QVariantList &params)
{
    m_list->setRecordSet(nullptr);
    m_result.reset();
    clsCurrentDb &db = m_db ? *m_db : CurrentDb();
    m_result = db.OpenRecordset(sql, CursorType::Keyset, LockType::Optimistic, params);
    if (!m_result)
        ShowMessage(QStringLiteral("无法读取销售记录:") + db.lastError().message,
                    Desktop::Information);
    emit resultReplaced();
}

void frmDaySell::ListViewLoadData()
{
    m_list->setRecordSet(m_result.get());
    m_lblTotals->setText(SalesTotalsText(m_result ? SumSales(*m_result) : SalesTotals()));
}

void frmDaySell::QueryByPeriod(int index)
{
    const PeriodCondition condition = PeriodFilter(
        PeriodFromIndex(index), DateColumn, m_today.isValid() ? m_today : QDate::currentDate());
    if (condition.isEmpty())
        openResult(QStringLiteral("Select * from tblBookSell ORDER BY 会员名称"), {});
    else
        openResult(QStringLiteral("Select * from tblBookSell where %1 ORDER BY 会员名称")
                       .arg(condition.where),
                   condition.params);
    ListViewLoadData();
}

QPushButton *frmDaySell::chkDate(int index) const
{
    return m_toggles->chkDate(index);
}

void frmDaySell::chkDate_Click(int index)
{
    m_toggles->chkDate_Click(index);
}

void frmDaySell::Command1_Click()
{
    if (m_result)
        ExportToExcel(*m_result, windowTitle());
}

void frmDaySell::Command2_Click()
{
    CloseForm(this);
}

int frmDaySell::ListItem(const QString &key) const
{
    return m_list->rowOfKey(key);
}

void frmDaySell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    int right = width - Pixels(ButtonRightMargin);
    for (QPushButton *button : {m_command2, m_command1}) {
        right -= Pixels(ButtonWidth);
        button->setGeometry(right, Pixels(ToggleTop), Pixels(ButtonWidth), Pixels(ToggleHeight));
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
