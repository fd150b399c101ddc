/*
 * Shows member reminders as one text, chosen by a period toggle and then, if wanted, by an entry
 * of the member list. A toggle leads to QueryByPeriod, which replaces the result in m_rs;
 * List1_Click filters that same result, and both end in ShowNotes, which turns m_rs into text.
 * m_narrowed records whether the list's filter is in force, so a new query has to clear it.
 * Printing takes its lines from the text box and its count from m_rs, so the two must be kept in
 * step.
 */
#include "frmNote.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "PeriodFilter.h"
#include "PeriodSpan.h"
#include "RecordSet.h"
#include "ReportForm.h"
#include "ReportPrint.h"
#include "ReportTextBox.h"
#include "ReportTexts.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// The entry is recognised by its text, so filling, refilling and comparing must all use this
// constant.
constexpr char16_t AllMembers[] = u"-全部会员-";
constexpr int ListTop = 600;
constexpr int ListWidth = 2400;
constexpr int TextLeft = 2460;

// Builds the statement for a toggle index and returns its bound values through params. These are
// assigned before the empty check, so old values are overwritten even when the statement gets no
// WHERE.
QString periodQuery(int index, QVariantList *params)
{
    const PeriodCondition condition =
        PeriodFilter(PeriodFromIndex(index), QStringLiteral("提醒日期"));
    *params = condition.params;
    if (condition.isEmpty())
        return QStringLiteral("Select * from tblMemberNote ORDER BY 会员名");
    return QStringLiteral("Select * from tblMemberNote where ") + condition.where +
           QStringLiteral(" ORDER BY 会员名");
}

} // namespace

frmNote::frmNote(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmNote"));
    setWindowTitle(QStringLiteral("会员提醒"));

    m_command1 = new QPushButton(QStringLiteral("关闭"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    connect(m_command1, &QPushButton::clicked, this, &frmNote::Command1_Click);
    SetCancelButton(this, m_command1);

    m_toggles = new PeriodToggles({QStringLiteral("本日提醒"), QStringLiteral("本周提醒"),
                                   QStringLiteral("本月提醒"), QStringLiteral("全部提醒")},
                                  this, [this](int index) { QueryByPeriod(index); });
    // In twips, each toggle is 1140 wide on a step of 1200, leaving a gap of 60. Index 3 starts at
    // 3900 + 3600 = 7500 and ends at 8640; the close button follows at 8940.
    for (int index = 0; index < m_toggles->count(); ++index)
        chkDate(index)->setGeometry(TwipsRect(3900 + index * 1200, 120, 1140, 375));
    m_command1->setGeometry(TwipsRect(3900 + 4 * 1200 + 240, 120, 1140, 375));
    m_preview = new QPushButton(QStringLiteral("打印预览…"), this);
    m_preview->setObjectName(QStringLiteral("cmdPreview"));
    m_preview->setGeometry(TwipsRect(3900 + 4 * 1200 + 240 + 1260, 120, 1335, 375));
    connect(m_preview, &QPushButton::clicked, this, &frmNote::cmdPreview_Click);

    m_list1 = new QListWidget(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setGeometry(TwipsRect(0, ListTop, ListWidth, 4000));
    // A choice selects the entry (a click or the arrow keys); the focus alone
    // makes an entry current without choosing it.
    connect(m_list1, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_list1->selectedItems().isEmpty())
            List1_Click();
    });
    // Pressing on a new entry changes the selection first, which already sets m_narrowed, so the
    // click that follows does nothing more.
    connect(m_list1, &QListWidget::itemClicked, this, [this] {
        if (!m_narrowed)
            List1_Click();
    });

    m_text1 = new ReportTextBox(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(TwipsRect(TextLeft, ListTop, 7000, 4000));

    m_label1 = new QLabel(QStringLiteral("设定期限开关,查看对应提醒"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->move(Pixels(120), Pixels(200));
    m_label1->adjustSize();

    resize(Pixels(TextLeft + 9000), Pixels(6000));
}

// Defined here because m_rs is a unique_ptr to RecordSet, which the header only declares; deleting
// it needs the complete type.
frmNote::~frmNote() = default;

// Resolved on each call and not stored, so a form made without a database uses whatever CurrentDb
// returns at that moment.
clsCurrentDb &frmNote::db() const
{
    return m_db ? *m_db : CurrentDb();
}

QPushButton *frmNote::chkDate(int index) const
{
    return m_toggles->chkDate(index);
}

void frmNote::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    m_rs = db().OpenRecordset(QStringLiteral("Select * from tblMemberNote ORDER BY 会员名"));
    m_list1->addItem(QString::fromUtf16(AllMembers));
    m_list1->addItems(ReportTexts::MembersWithNotes(db()));
    ShowNotes();
    // Matches the unrestricted query opened above. Form_Activate looks for a checked toggle and
    // refreshes only the list when it finds none.
    chkDate(3)->setChecked(true);
    WhenActivatedAgain(this, [this] { Form_Activate(); });
}

void frmNote::Form_Activate()
{
    RefillList(m_list1, QString::fromUtf16(AllMembers), ReportTexts::MembersWithNotes(db()));
    for (int index = 0; index < m_toggles->count(); ++index) {
        if (!chkDate(index)->isChecked())
            continue;
        // Saved first because QueryByPeriod clears m_narrowed. If the chosen entry is gone from
        // the refilled list, List1_Click returns early and the whole period stays shown.
        const bool narrowed = m_narrowed;
        QueryByPeriod(index);
        if (narrowed)
            List1_Click();
        return;
    }
}

void frmNote::QueryByPeriod(int index)
{
    if (m_rs)
        m_rs->close();
    QVariantList params;
    const QString sql = periodQuery(index, &params);
    m_rs = db().OpenRecordset(sql, CursorType::Keyset, LockType::Optimistic, params);
    // The new result carries no filter yet, even if the list still highlights an entry.
    m_narrowed = false;
    ShowNotes();
}

void frmNote::ShowNotes()
{
    // The same text again keeps the place the person scrolled to.
    const QString text = m_rs ? ReportTexts::Notes(*m_rs) : QString();
    if (text != m_text1->text() || text.isEmpty())
        m_text1->setText(text);
}

void frmNote::chkDate_Click(int index)
{
    m_toggles->chkDate_Click(index);
}

void frmNote::List1_Click()
{
    // Filters the open result instead of querying again, so the period stays in force. The first
    // entry does not lift the filter: it keeps only the reminders marked for all members.
    const QListWidgetItem *item = ChosenEntry(m_list1);
    if (!item || !m_rs)
        return;
    const QString chosen = item->text();
    // The name is compared as a value, never written into a filter text.
    if (chosen == QString::fromUtf16(AllMembers))
        m_rs->setFilter(QStringLiteral("全部会员提醒"), true);
    else
        m_rs->setFilter(QStringLiteral("会员名"), chosen);
    m_narrowed = true;
    ShowNotes();
}

void frmNote::Command1_Click()
{
    CloseForm(this);
}

void frmNote::cmdPreview_Click()
{
    PrintedReport report;
    report.title = windowTitle();
    // The toggle down and the days it covers (reminders ahead are what the
    // span is for), and the entry that narrows them.
    for (int index = 0; index < m_toggles->count(); ++index) {
        if (!chkDate(index)->isChecked())
            continue;
        // Today is the first of the seven days: on the 10th, the last day passed is the 16th.
        const QDate today = QDate::currentDate();
        report.period = chkDate(index)->text() + QStringLiteral("    ") +
                        PeriodSpanText(PeriodFromIndex(index), today, today.addDays(6));
    }
    // After a toggle the list may still highlight an entry that no longer filters the text, so
    // m_narrowed decides whether its name is printed.
    if (const QListWidgetItem *item = m_narrowed ? ChosenEntry(m_list1) : nullptr)
        report.period += QStringLiteral("    ") + item->text();
    const ReportTextBox *text = m_text1;
    report.lineCount = text->lineCount();
    // Reads from the text box on demand through a pointer, so the box must exist for as long as
    // the report asks for lines.
    report.line = [text](qsizetype line) { return text->line(line); };
    report.totals = QStringLiteral("共 %1 条提醒").arg(m_rs ? m_rs->recordCount() : 0);
    PreviewReport(report);
}

void frmNote::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmNote::Form_Resize()
{
    // Negative sizes are skipped, so a window smaller than the offsets leaves the text box and
    // list at their last size.
    const int below = height() - Pixels(ListTop);
    const int width = this->width() - m_text1->x();
    if (width >= 0)
        m_text1->resize(width, m_text1->height());
    if (below >= 0) {
        m_text1->resize(m_text1->width(), below);
        m_list1->resize(m_list1->width(), below);
    }
}

int frmNote::DueTodayCount(clsCurrentDb &db)
{
    // The condition is appended without an empty check, so the day period must yield one. A count
    // query gives exactly one row; anything else counts as unreadable and returns -1, which keeps
    // it apart from a true 0.
    const PeriodCondition today = PeriodFilter(Period::Day, QStringLiteral("提醒日期"));
    const std::unique_ptr<RecordSet> rs =
        db.OpenRecordset(QStringLiteral("SELECT count(*) FROM tblMemberNote WHERE ") + today.where,
                         CursorType::Keyset, LockType::Optimistic, today.params);
    if (!rs || rs->recordCount() != 1)
        return -1;
    return int(rs->valueAt(0, 0).toLongLong());
}

frmNote *frmNote::OpenDueToday()
{
    frmNote *form = openChild<frmNote>();
    // The form is null when it could not be opened; callers get that null back.
    if (form)
        form->chkDate_Click(0);
    return form;
}
