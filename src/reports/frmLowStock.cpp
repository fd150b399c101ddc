/*
 * Lists the books that have reached their reorder level, with a count below and buttons to
 * refresh, export and close. The constructor only builds the controls; Form_Load() reads the list
 * for the first time and arranges for Refresh() to run when the form is activated again. The form
 * owns the result and the model only points at it, so the model must let go before the result is
 * replaced or destroyed.
 */
#include "frmLowStock.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "ExportToExcel.h"
#include "LowStock.h"
#include "Messages.h"
#include "RecordSet.h"
#include "ReportForm.h"
#include "ReportListModel.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace {

// Heading first, then the field read: 库存 shows the field 书籍数量.
QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("书籍类别"), QStringLiteral("书籍类别")},
        {QStringLiteral("书籍名称"), QStringLiteral("书籍名称")},
        {QStringLiteral("库存"), QStringLiteral("书籍数量")},
        {QStringLiteral("预警数量"), QStringLiteral("预警数量")},
        {QStringLiteral("近7天售出"), QStringLiteral("近7天售出")},
        {QStringLiteral("近30天售出"), QStringLiteral("近30天售出")},
        {QStringLiteral("可售天数"), QStringLiteral("可售天数")},
    };
}

// All in twips. The pitch runs from one button's left edge to the next, leaving 1215 - 1095 = 120
// between them.
constexpr int ButtonTop = 45;
constexpr int ButtonHeight = 330;
constexpr int ButtonWidth = 1095;
constexpr int ButtonPitch = 1215;
constexpr int ListTop = 480;
constexpr int TotalsHeight = 300;
constexpr int BottomMargin = 100;

} // namespace

frmLowStock::frmLowStock(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmLowStock"));
    setWindowTitle(QStringLiteral("库存预警"));
    m_refresh = new QPushButton(QStringLiteral("刷新"), this);
    m_refresh->setObjectName(QStringLiteral("cmdRefresh"));
    connect(m_refresh, &QPushButton::clicked, this, &frmLowStock::Refresh);
    m_command1 = new QPushButton(QStringLiteral("打印"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    connect(m_command1, &QPushButton::clicked, this, &frmLowStock::Command1_Click);
    m_command2 = new QPushButton(QStringLiteral("关闭"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    connect(m_command2, &QPushButton::clicked, this, [this] { CloseForm(this); });
    SetCancelButton(this, m_command2);

    m_list = new ReportListModel(listColumns(), QStringLiteral("a"), QStringLiteral("ID"), this);
    m_lvw = MakeReportList(m_list, this);
    m_lvw->setColumnWidth(2, Pixels(3000));
    m_lblTotals = new QLabel(this);
    m_lblTotals->setObjectName(QStringLiteral("lblTotals"));
    resize(Pixels(12000), Pixels(7200));
}

frmLowStock::~frmLowStock()
{
    // The model is a child of the form and is deleted by the QWidget destructor, after m_result is
    // gone; letting go here keeps it from pointing at a destroyed result meanwhile.
    m_list->setRecordSet(nullptr);
}

clsCurrentDb &frmLowStock::database() const
{
    // A form made without a database uses the program's current one, looked up at each call.
    return m_db ? *m_db : CurrentDb();
}

void frmLowStock::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    Refresh();
    // Sales, stock-in and new levels made meanwhile show when it comes back.
    WhenActivatedAgain(this, [this] { Refresh(); });
}

void frmLowStock::Refresh()
{
    // Detached before the reset, or the model would hold a pointer to a deleted result while the
    // new query runs.
    m_list->setRecordSet(nullptr);
    m_result.reset();
    clsCurrentDb &db = database();
    m_result =
        db.OpenRecordset(LowStock::listQuery(), CursorType::Keyset, LockType::Optimistic,
                         LowStock::listParams(m_today.isValid() ? m_today : QDate::currentDate()));
    // After a failed read the code goes on with a null result: the message is shown, the list
    // stays empty and the count reads 0.
    if (!m_result)
        ShowMessage(QStringLiteral("无法读取库存预警:") + db.lastError().message,
                    Desktop::Information);
    m_list->setRecordSet(m_result.get());
    m_lblTotals->setText(QStringLiteral("共 %1 种书籍的库存已到预警数量")
                             .arg(m_result ? m_result->recordCount() : 0));
}

void frmLowStock::Command1_Click()
{
    // Exports the result already read, without a new query; after a failed read the button does
    // nothing.
    if (m_result)
        ExportToExcel(*m_result, windowTitle());
}

void frmLowStock::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = event->size().width();
    int left = Pixels(120);
    for (QPushButton *button : {m_refresh, m_command1, m_command2}) {
        button->setGeometry(left, Pixels(ButtonTop), Pixels(ButtonWidth), Pixels(ButtonHeight));
        left += Pixels(ButtonPitch);
    }
    // The list gets what is left after 480 + 300 + 100 = 880 twips. In a lower window this turns
    // negative and the list and count keep their last place, though the buttons are already set.
    const int height = event->size().height() - Pixels(ListTop + TotalsHeight + BottomMargin);
    if (width < 0 || height < 0)
        return;
    m_lvw->setGeometry(0, Pixels(ListTop), width, height);
    m_lblTotals->setGeometry(Pixels(120), Pixels(ListTop) + height, qMax(0, width - Pixels(120)),
                             Pixels(TotalsHeight));
}
