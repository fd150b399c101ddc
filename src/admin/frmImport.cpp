/*
 * Lets the user bring a CSV file or Excel workbook into one of the tables TableImport offers. The
 * work has two stages: showPreview runs TableImport::preview and fills m_report, the label and the
 * list, then cmdImport_Click asks about whatever that report leaves open and hands the answers to
 * TableImport::apply. The Import button's enabled state is the link between them, since the
 * preview sets it and the click reads it back. While apply runs, its progress callback keeps the
 * window alive, and m_running and m_stopRequested carry the state between that callback, the Stop
 * button and closeEvent.
 */
#include "frmImport.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "FormServices.h"
#include "Messages.h"
#include "PasswordHash.h"
#include "Permission.h"
#include "Session.h"
#include "clsCurrentDb.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>

namespace {

const QString FileFilter =
    QStringLiteral("表格文件 (*.csv *.txt *.xlsx);;CSV 文件 (*.csv *.txt);;Excel 工作簿 (*.xlsx);;"
                   "所有文件 (*)");

} // namespace

// Neither radio button is checked at the start, so existing() answers Ask until the user picks
// one. The signals are connected last: filling the combo box changes its current index, and
// showPreview would otherwise run before the label, list and buttons it touches exist.
frmImport::frmImport(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("导入数据"));

    m_cboTable = new QComboBox(this);
    m_cboTable->setObjectName(QStringLiteral("cboTable"));
    // The visible text is title and table name together; the bare table name travels as item data,
    // which preview and apply read through currentData().
    for (const TableImport::Rules &rules : TableImport::tables())
        m_cboTable->addItem(QStringLiteral("%1(%2)").arg(rules.title, rules.table), rules.table);

    m_txtFile = new QLineEdit(this);
    m_txtFile->setObjectName(QStringLiteral("txtFile"));
    m_txtFile->setReadOnly(true);
    m_cmdChoose = new QPushButton(QStringLiteral("选择文件…"), this);
    m_cmdChoose->setObjectName(QStringLiteral("cmdChoose"));
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_txtFile, 1);
    fileRow->addWidget(m_cmdChoose);

    auto *existingBox = new QGroupBox(QStringLiteral("表里已有的行"), this);
    m_optUpdate = new QRadioButton(QStringLiteral("用文件里的值更新"), existingBox);
    m_optUpdate->setObjectName(QStringLiteral("optUpdate"));
    m_optSkip = new QRadioButton(QStringLiteral("保留表里的行(跳过)"), existingBox);
    m_optSkip->setObjectName(QStringLiteral("optSkip"));
    m_existingGroup = new QButtonGroup(this);
    m_existingGroup->addButton(m_optUpdate);
    m_existingGroup->addButton(m_optSkip);
    auto *existingLayout = new QHBoxLayout(existingBox);
    existingLayout->addWidget(m_optUpdate);
    existingLayout->addWidget(m_optSkip);
    existingLayout->addStretch();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("导入到表:"), m_cboTable);
    form->addRow(QStringLiteral("文件:"), fileRow);

    m_lblPreview =
        new QLabel(QStringLiteral("请选择要导入的 CSV 文件或 Excel 工作簿。第一行写表的列名,"
                                  "可以用 vellomar-db template 写出模板。"),
                   this);
    m_lblPreview->setObjectName(QStringLiteral("lblPreview"));
    m_lblPreview->setWordWrap(true);
    m_lblPreview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lstRefused = new QListWidget(this);
    m_lstRefused->setObjectName(QStringLiteral("lstRefused"));
    m_barProgress = new QProgressBar(this);
    m_barProgress->setObjectName(QStringLiteral("barProgress"));
    m_barProgress->setVisible(false);

    m_cmdImport = new QPushButton(QStringLiteral("导入"), this);
    m_cmdImport->setObjectName(QStringLiteral("cmdImport"));
    m_cmdImport->setEnabled(false);
    m_cmdStop = new QPushButton(QStringLiteral("停止"), this);
    m_cmdStop->setObjectName(QStringLiteral("cmdStop"));
    m_cmdStop->setEnabled(false);
    m_cmdClose = new QPushButton(QStringLiteral("关闭"), this);
    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdImport);
    buttons->addWidget(m_cmdStop);
    buttons->addWidget(m_cmdClose);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(existingBox);
    layout->addWidget(m_lblPreview);
    layout->addWidget(new QLabel(QStringLiteral("不能导入的行:"), this));
    layout->addWidget(m_lstRefused, 1);
    layout->addWidget(m_barProgress);
    layout->addLayout(buttons);

    connect(m_cmdChoose, &QPushButton::clicked, this, &frmImport::cmdChoose_Click);
    connect(m_cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
    // Stop only raises the flag. The progress callback reports it to the running import the next
    // time it is called.
    connect(m_cmdStop, &QPushButton::clicked, this, [this] { m_stopRequested = true; });
    connect(m_cmdClose, &QPushButton::clicked, this,
            [this] { parentWidget() ? parentWidget()->close() : close(); });
    // The report depends on both the table and the choice for existing rows, so a change of either
    // makes it again.
    connect(m_cboTable, &QComboBox::currentIndexChanged, this, &frmImport::showPreview);
    connect(m_existingGroup, &QButtonGroup::buttonClicked, this, &frmImport::showPreview);
}

frmImport::~frmImport() = default;

void frmImport::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);
}

// A close request can arrive in the middle of an import because the progress callback processes
// events. It is ignored, so the user has to stop the import or let it finish first.
void frmImport::closeEvent(QCloseEvent *event)
{
    // The transaction runs in this window's handler; it ends first.
    if (m_running)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

TableImport::Existing frmImport::existing() const
{
    if (m_optUpdate->isChecked())
        return TableImport::Existing::Update;
    if (m_optSkip->isChecked())
        return TableImport::Existing::Skip;
    return TableImport::Existing::Ask;
}

// Holds what preview and import have in common. The user's answers, the progress callback and the
// permission check are added by cmdImport_Click alone.
TableImport::Options frmImport::options() const
{
    TableImport::Options options;
    options.existing = existing();
    options.hashPassword = HashPassword;
    options.user = Session().CurrentUserName;
    return options;
}

void frmImport::cmdChoose_Click()
{
    const QString proposed = m_txtFile->text().isEmpty()
                                 ? QDir::homePath()
                                 : QDir::fromNativeSeparators(m_txtFile->text());
    const QString path = Desktop::instance().chooseFile(
        Desktop::OpenFile, QStringLiteral("导入数据-") + YearTag(), proposed, FileFilter);
    // A cancelled dialog leaves the former file and its preview as they were.
    if (path.isEmpty())
        return;
    m_txtFile->setText(QDir::toNativeSeparators(path));
    m_path = path;
    showPreview();
    // After a failed preview the label holds the error text, which is repeated here as a message.
    if (!m_ready && !m_lblPreview->text().isEmpty())
        ShowMessage(m_lblPreview->text(), Desktop::Information);
}

// Readiness is withdrawn first, so each early return leaves Import disabled. m_report may then
// still hold an older result; m_ready tells whether it counts.
void frmImport::showPreview()
{
    m_ready = false;
    m_cmdImport->setEnabled(false);
    m_lstRefused->clear();
    if (m_path.isEmpty())
        return;
    DbError error;
    DbConnection *db = CurrentDb().connection();
    if (!db) {
        m_lblPreview->setText(CurrentDb().lastError().message);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok =
        TableImport::preview(*db, m_cboTable->currentData().toString(),
                             TableImport::fileSource(m_path), options(), &m_report, &error);
    // Override cursors are stacked, so this one is taken off before the result is tested; a return
    // ahead of it would leave the wait cursor on.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        m_lblPreview->setText(error.message);
        return;
    }
    m_ready = true;
    m_lblPreview->setText(TableImport::describe(m_report));
    const QList<TableImport::Refusal> &refusals = m_report.refusals;
    const qsizetype shown = std::min<qsizetype>(refusals.size(), ShownRefusals);
    for (qsizetype i = 0; i < shown; ++i)
        m_lstRefused->addItem(TableImport::describe(refusals[i]));
    // Counts the refusals held but not shown plus those the report only counted. Were
    // ShownRefusals 200, then 250 held and 30 unlisted would give 50 + 30 = 80.
    const qint64 more = refusals.size() - shown + m_report.unlistedRefusals;
    if (more > 0)
        m_lstRefused->addItem(QStringLiteral("……还有 %1 处没有列出").arg(more));
    const qsizetype warnings = std::min<qsizetype>(m_report.warnings.size(), ShownRefusals);
    for (qsizetype i = 0; i < warnings; ++i)
        m_lstRefused->addItem(QStringLiteral("提醒:") +
                              TableImport::describe(m_report.warnings[i]));
    // At least one row must be left to import: 10 rows with 3 refused enable the button, 10 with
    // 10 refused or an empty file do not.
    m_cmdImport->setEnabled(m_report.fileRows > m_report.refusedLines);
}

// Clears the stop request on both edges, so a Stop from one import cannot end the next. Switching
// off enables Import whatever the report says; a showPreview afterwards sets it by the report
// again.
void frmImport::setRunning(bool running)
{
    m_running = running;
    m_stopRequested = false;
    for (QWidget *w : std::initializer_list<QWidget *>{m_cboTable, m_cmdChoose, m_optUpdate,
                                                       m_optSkip, m_cmdImport, m_cmdClose})
        w->setEnabled(!running);
    m_cmdStop->setEnabled(running);
    m_barProgress->setVisible(running);
}

void frmImport::cmdImport_Click()
{
    if (!m_ready || m_running)
        return;
    // A window opened before the server went away: nothing goes into the
    // counter's local copy, and the questions below are not asked for nothing.
    if (WaitsForServer())
        return;
    showPreview(); // the file and the table as they stand now
    // The button's state is the fresh preview's verdict, covering a failed read as well as a file
    // with nothing left to import.
    if (!m_cmdImport->isEnabled())
        return;
    if (m_report.existing > 0) {
        ShowMessage(QStringLiteral("有 %1 行在表里已经存在:请先选择是用文件里的值更新它们,"
                                   "还是保留表里的行。")
                        .arg(m_report.existing),
                    Desktop::Information);
        return;
    }
    TableImport::Options options = this->options();
    const qint64 refused = m_report.refusedLines;
    if (refused > 0) {
        if (ShowMessage(
                QStringLiteral("有 %1 行不能导入(见列表)。不导入这些行,只导入其余的 %2 行吗?")
                    .arg(refused)
                    .arg(m_report.fileRows - refused),
                Desktop::OkCancel | Desktop::Question) != Desktop::Ok)
            return;
        // Set only once the user has agreed; with 10 rows and 3 refused, the question offered the
        // other 7.
        options.dropRefused = true;
    }
    if (m_report.alreadyStored > 0 &&
        ShowMessage(QStringLiteral("表里已经有 %1 行,导入的 %2 行会加在它们后面。继续吗?")
                        .arg(m_report.alreadyStored)
                        .arg(m_report.added),
                    Desktop::OkCancel | Desktop::Question) != Desktop::Ok)
        return;
    for (const TableImport::MissingNames &missing : m_report.missing) {
        if (ShowMessage(QStringLiteral("表里还没有这些%1:%2。\r\n要新建它们吗?")
                            .arg(missing.title, missing.names.join(QStringLiteral("、"))),
                        Desktop::YesNo | Desktop::Question) == Desktop::Yes)
            options.createMissing = true;
    }
    options.expectedRows = m_report.fileRows;
    // The bar counts in int, so range and value are both capped at INT_MAX.
    m_barProgress->setRange(0, int(std::min<qint64>(m_report.fileRows, INT_MAX)));
    m_barProgress->setValue(0);
    options.progress = [this](qint64 done, qint64) {
        m_barProgress->setValue(int(std::min<qint64>(done, INT_MAX)));
        // The window repaints and 停止 can be pressed; every other control is off.
        QCoreApplication::processEvents();
        // Read after the events are processed, so a press of Stop handled just now already counts
        // in this call.
        return !m_stopRequested;
    };
    options.check = PermissionCheck(CurrentLoggedInUser(), 100);
    setRunning(true);
    TableImport::Report done;
    DbError error;
    DbConnection *db = CurrentDb().connection();
    // Without a connection apply is not called and error stays empty, which is why the message
    // below then comes from CurrentDb().
    const bool ok =
        db && TableImport::apply(*db, m_cboTable->currentData().toString(),
                                 TableImport::fileSource(m_path), options, &done, &error);
    setRunning(false);
    if (!ok) {
        if (TellIfSignedOut(error))
            return;
        ShowMessage(db ? error.message : CurrentDb().lastError().message, Desktop::Information);
        showPreview();
        return;
    }
    // These counts come from the report apply filled, not from the preview's m_report.
    ShowMessage(QStringLiteral("导入完成:新增 %1 行,更新 %2 行,跳过 %3 行,有错没有导入的 %4 行。")
                    .arg(done.added)
                    .arg(done.updated)
                    .arg(done.skipped)
                    .arg(done.refusedLines),
                Desktop::Information);
    // The import has changed the table, so the old preview no longer describes it.
    showPreview();
}
