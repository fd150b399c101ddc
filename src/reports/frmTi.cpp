/*
 * Shows purchase reports for groups and members, picked from two lists that share one text box. A
 * choice goes through chosen, which records the entry in m_shownList and m_shownRow and then calls
 * the list's click handler. That handler stops a running batch and either sets a single report at
 * once or starts a ReportBatch for the first entry. The recorded entry later drives the refresh in
 * Form_Activate and the heading in cmdPreview_Click, so it has to follow what the text box holds.
 */
#include "frmTi.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "ReportBatch.h"
#include "ReportForm.h"
#include "ReportPrint.h"
#include "ReportTextBox.h"
#include "ReportTexts.h"
#include "Session.h"
#include "Twips.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Both first entries are recognised by their text, not by their row.
constexpr char16_t AllUnits[] = u"-全部单位-";
constexpr char16_t AllMembers[] = u"-全部会员-";
constexpr int ListTop = 600;
constexpr int ListWidth = 2400;
// The columns stand 60 twips apart: 2400 + 60 = 2460 for the second list, and 2460 + 2400 + 60 =
// 4920 for the text.
constexpr int List2Left = 2460;
constexpr int TextLeft = 4920;

} // namespace

frmTi::frmTi(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmTi"));
    setWindowTitle(QStringLiteral("团体销售管理"));

    m_list1 = new QListWidget(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setGeometry(TwipsRect(0, ListTop, ListWidth, 4000));
    m_text1 = new ReportTextBox(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(TwipsRect(TextLeft, ListTop, 7000, 4000));
    m_list2 = new QListWidget(this);
    m_list2->setObjectName(QStringLiteral("List2"));
    m_list2->setGeometry(TwipsRect(List2Left, ListTop, ListWidth, 4000));
    for (QListWidget *list : {m_list1, m_list2}) {
        // A choice selects the entry (a click or the arrow keys); the focus
        // alone makes an entry current without choosing it.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            if (!list->selectedItems().isEmpty())
                chosen(list);
        });
        // A click on the highlighted entry brings its report back after the
        // other list replaced it.
        connect(list, &QListWidget::itemClicked, this, [this, list] {
            // On a newly picked entry the selection signal has already run chosen, so list and row
            // match and the report is not built twice.
            if (m_shownList != list || m_shownRow != list->row(ChosenEntry(list)))
                chosen(list);
        });
    }

    m_command2 = new QPushButton(QStringLiteral("关闭"), this);
    m_command2->setObjectName(QStringLiteral("Command2"));
    m_command2->setGeometry(TwipsRect(TextLeft, 120, 1140, 375));
    connect(m_command2, &QPushButton::clicked, this, &frmTi::Command2_Click);
    SetCancelButton(this, m_command2);
    m_preview = new QPushButton(QStringLiteral("打印预览…"), this);
    m_preview->setObjectName(QStringLiteral("cmdPreview"));
    m_preview->setGeometry(TwipsRect(TextLeft + 1260, 120, 1335, 375));
    connect(m_preview, &QPushButton::clicked, this, &frmTi::cmdPreview_Click);

    m_label2 = new QLabel(QStringLiteral("库存存储的会员的购书记录"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->move(Pixels(List2Left), Pixels(300));
    m_label2->adjustSize();
    m_label1 = new QLabel(QStringLiteral("库中存储的团体的销售记录"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->move(Pixels(0), Pixels(300));
    m_label1->adjustSize();

    // Shown while an all-groups or all-members report is being built.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgReport"));
    m_progress->setGeometry(TwipsRect(TextLeft + 2715, 150, 3000, 315));
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_progress->hide();
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("cmdStop"));
    m_stop->setGeometry(TwipsRect(TextLeft + 5835, 120, 900, 375));
    m_stop->hide();
    // With m_shownList null, a reactivation leaves the partial text alone and a preview prints no
    // entry name.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        stopBatch();
        // A click on the entry builds its report again.
        m_shownList = nullptr;
    });

    resize(Pixels(TextLeft + 7000), Pixels(ListTop + 4800));
}

// The batch holds the text box and a callback into this form, so it is cancelled while both still
// exist.
frmTi::~frmTi()
{
    stopBatch();
}

clsCurrentDb &frmTi::db() const
{
    return m_db ? *m_db : CurrentDb();
}

// m_batch keeps pointing to a batch that has finished until stopBatch runs, so the pointer alone
// does not tell whether one is running.
ReportBatch *frmTi::runningReport() const
{
    return m_batch && m_batch->isRunning() ? m_batch : nullptr;
}

void frmTi::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
    m_list1->addItem(QString::fromUtf16(AllUnits));
    m_list1->addItems(ReportTexts::GroupsWithPurchases(db()));
    m_list2->addItem(QString::fromUtf16(AllMembers));
    m_list2->addItems(ReportTexts::Members(db()));
    WhenActivatedAgain(this, [this] { Form_Activate(); });
}

void frmTi::Form_Activate()
{
    for (QListWidget *list : {m_list1, m_list2}) {
        const bool groups = list == m_list1;
        const QString first = QString::fromUtf16(groups ? AllUnits : AllMembers);
        if (!RefillList(list, first,
                        groups ? ReportTexts::GroupsWithPurchases(db())
                               : ReportTexts::Members(db())))
            continue;
        // New names can shift the rows: if one is inserted above the shown entry at row 3, that
        // entry is now at row 4. An entry that has gone gives -1, and the text then stays as it
        // was.
        if (list == m_shownList) {
            const QListWidgetItem *chosen = ChosenEntry(list);
            m_shownRow = chosen ? list->row(chosen) : -1;
        }
    }
    // An all-groups or all-members report is long: it is built again when
    // its entry is chosen again.
    const QListWidgetItem *shown =
        m_shownList && m_shownRow >= 0 ? m_shownList->item(m_shownRow) : nullptr;
    // Returns also while a batch is running, since setting a text here would overwrite what it is
    // building.
    if (!shown || runningReport() || shown->text() == QString::fromUtf16(AllUnits) ||
        shown->text() == QString::fromUtf16(AllMembers))
        return;
    const QString text =
        m_shownList == m_list1 ? UnitDetail(shown->text()) : UserDetail(shown->text());
    if (text != m_text1->text())
        m_text1->setText(text);
}

QString frmTi::UnitDetail(const QString &unitName)
{
    return ReportTexts::UnitDetail(db(), unitName);
}

QString frmTi::UserDetail(const QString &memberName)
{
    return ReportTexts::UserDetail(db(), memberName);
}

// Records the entry before the report is built. List1_Click and List2_Click do not record it
// themselves, so a direct call leaves m_shownList and m_shownRow unchanged.
void frmTi::chosen(QListWidget *list)
{
    m_shownList = list;
    m_shownRow = list->row(ChosenEntry(list));
    if (list == m_list1)
        List1_Click();
    else
        List2_Click();
}

void frmTi::List1_Click()
{
    const QListWidgetItem *item = ChosenEntry(m_list1);
    if (!item)
        return;
    // Must come before either branch: an earlier batch works on the same text box, and startBatch
    // overwrites m_batch without looking at it.
    stopBatch();
    if (item->text() == QString::fromUtf16(AllUnits))
        startBatch(ReportTexts::Groups(db()), &ReportTexts::UnitDetails);
    else
        m_text1->setText(UnitDetail(item->text()));
}

void frmTi::List2_Click()
{
    const QListWidgetItem *item = ChosenEntry(m_list2);
    if (!item)
        return;
    stopBatch();
    if (item->text() == QString::fromUtf16(AllMembers))
        startBatch(ReportTexts::Members(db()), &ReportTexts::UserDetails);
    else
        m_text1->setText(UserDetail(item->text()));
}

// Builds a long report from names in runs; details turns one run into text and is either
// UnitDetails or UserDetails. The callback asks db() anew for each run.
void frmTi::startBatch(const QStringList &names,
                       QString (*details)(clsCurrentDb &, const QStringList &))
{
    m_batch = new ReportBatch(
        names, [this, details](const QStringList &run) { return details(db(), run); }, m_text1,
        this);
    // A range of 0 to 0 would turn the bar into Qt's busy indicator, so an empty list of names
    // gets a maximum of 1.
    m_progress->setRange(0, std::max<int>(1, int(names.size())));
    m_progress->setValue(0);
    connect(m_batch, &ReportBatch::progress, m_progress, &QProgressBar::setValue);
    connect(m_batch, &ReportBatch::finished, this, [this] {
        m_progress->hide();
        m_stop->hide();
    });
    m_progress->show();
    m_stop->show();
    // Started last, so the signals are connected and the bar is visible before the first run.
    m_batch->start();
}

// Does nothing when there is no batch, so it can be called repeatedly. deleteLater leaves the
// object alive until control returns to the event loop, in case the batch's own code is still on
// the call stack.
void frmTi::stopBatch()
{
    if (!m_batch)
        return;
    m_batch->cancel();
    m_batch->deleteLater();
    m_batch = nullptr;
}

void frmTi::cmdPreview_Click()
{
    PrintedReport report;
    report.title = windowTitle();
    if (m_shownList) {
        // A row of -1 gives a null item; the heading then keeps the list's label with an empty
        // name.
        const QListWidgetItem *item = m_shownList->item(m_shownRow);
        report.period = (m_shownList == m_list1 ? m_label1 : m_label2)->text() +
                        QStringLiteral("    ") + (item ? item->text() : QString());
    }
    const ReportTextBox *text = m_text1;
    report.lineCount = text->lineCount();
    report.line = [text](qsizetype line) { return text->line(line); };
    PreviewReport(report);
}

void frmTi::Command2_Click()
{
    // Stopped here as well as in the destructor, so building ends at once even if the form is
    // destroyed later.
    stopBatch();
    CloseForm(this);
}

void frmTi::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmTi::Form_Resize()
{
    // The 800 twips are the 600 above the lists plus 200 left free below them. At the
    // constructor's height of 5400 this gives 4600, before rounding to pixels.
    const int height = this->height() - Pixels(800);
    if (height >= 0) {
        m_list2->resize(m_list2->width(), height);
        m_text1->resize(m_text1->width(), height);
        m_list1->resize(m_list1->width(), height);
    }
    // Only the text box takes up the width; the lists keep theirs. The height passed on is the one
    // just set above.
    const int width = this->width() - m_text1->x();
    if (width >= 0)
        m_text1->resize(width, m_text1->height());
}
