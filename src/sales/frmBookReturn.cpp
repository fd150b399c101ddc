#include "frmBookReturn.h"

#include "BookCodes.h"
#include "Desktop.h"
#include "FieldValue.h"
#include "FormServices.h"
#include "Messages.h"
#include "Permission.h"
#include "RecordSet.h"
#include "RecordSetModel.h"
#include "RecordedReceipts.h"
#include "ReturnMarks.h"
#include "SaleAmount.h"
#include "SaleScan.h"
#include "ScanReader.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The member's sales, newest first, as the list shows them.
const QString MemberSalesQuery =
    QStringLiteral("SELECT ID, 卖书时间, 书籍类别, 书籍名称, 书籍数量, 收入价格 FROM tblBookSell "
                   "WHERE 会员名称 = ? ORDER BY ID DESC");
constexpr int IdColumn = 0;
constexpr int CategoryColumn = 2;
constexpr int BookColumn = 3;
constexpr int QuantityColumn = 4;

} // namespace

frmBookReturn::frmBookReturn(clsCurrentDb &db, qint64 saleId, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_saleId(saleId)
{
    setObjectName(QStringLiteral("frmBookReturn"));
    setWindowTitle(QStringLiteral("退货-") + YearTag());
    // A small dialog: a title and a close button, nothing to minimise or enlarge.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto *hint = new QLabel(QStringLiteral("标签前有*的项目为必添项"), this);
    m_lstSales = new QTableView(this);
    m_lstSales->setObjectName(QStringLiteral("lstSales"));
    m_lstSales->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lstSales->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstSales->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lstSales->verticalHeader()->hide();
    // Rows as high as the sale screen's grid.
    m_lstSales->verticalHeader()->setDefaultSectionSize(Pixels(285));
    m_lstSales->setMinimumHeight(m_lstSales->verticalHeader()->defaultSectionSize() * 6);
    m_salesModel = new RecordSetModel(this);
    m_lstSales->setModel(m_salesModel);
    m_salesModel->attachSelectionModel(m_lstSales->selectionModel());
    m_marks = new ReturnMarks(
        m_lstSales, [this] { return m_sales.get(); }, IdColumn, QuantityColumn);
    connect(m_salesModel, &RecordSetModel::currentRowChanged, this,
            &frmBookReturn::lstSales_RowChanged);
    m_lblSale = new QLabel(this);
    m_lblSale->setObjectName(QStringLiteral("lblSale"));
    m_lblLeft = new QLabel(this);
    m_lblLeft->setObjectName(QStringLiteral("lblLeft"));
    m_txtQuantity = new QLineEdit(this);
    m_txtQuantity->setObjectName(QStringLiteral("txtQuantity"));
    m_txtReason = new QPlainTextEdit(this);
    m_txtReason->setObjectName(QStringLiteral("txtReason"));
    m_txtReason->setTabChangesFocus(true);
    m_txtReason->setFixedHeight(m_txtQuantity->sizeHint().height() * 3);
    m_chkVoid = new QCheckBox(QStringLiteral("作废(当天录错的销售,整笔退回)"), this);
    m_chkVoid->setObjectName(QStringLiteral("chkVoid"));
    // As wide as its text: a click beside it does not toggle it, so it takes no more room.
    m_chkVoid->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_lblRefund = new QLabel(this);
    m_lblRefund->setObjectName(QStringLiteral("lblRefund"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("销售:"), m_lblSale);
    form->addRow(QStringLiteral("可退数量:"), m_lblLeft);
    form->addRow(QStringLiteral("*退货数量:"), m_txtQuantity);
    form->addRow(QStringLiteral("*退货原因:"), m_txtReason);
    form->addRow(QString(), m_chkVoid);
    form->addRow(QStringLiteral("退款金额:"), m_lblRefund);

    auto *buttons = new QDialogButtonBox(this);
    m_cmdOK = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // 确定 records only through cmdOK_Click; Enter in the quantity box presses it.
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &frmBookReturn::cmdOK_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(
        new QLabel(QStringLiteral("该会员的销售(扫描书上的条码即可找到那笔销售):"), this));
    layout->addWidget(m_lstSales);
    layout->addLayout(form);
    m_lblBusy = new QLabel(this);
    m_lblBusy->setObjectName(QStringLiteral("lblBusy"));
    layout->addWidget(m_lblBusy);
    layout->addWidget(buttons);
    setMinimumWidth(560);
    // A book's code scanned wherever the focus is in the dialog.
    connect(new ScanReader(this), &ScanReader::scanned, this, &frmBookReturn::codeScanned);

    connect(m_txtQuantity, &QLineEdit::textChanged, this, &frmBookReturn::showRefund);
    connect(m_chkVoid, &QCheckBox::toggled, this, &frmBookReturn::chkVoid_Click);
}

QDate frmBookReturn::today() const
{
    // This day decides whether the void box is offered. CommitReturn does not receive it and goes
    // by its own time.
    return m_today.isValid() ? m_today : QDate::currentDate();
}

bool frmBookReturn::Form_Load()
{
    // Offline the sales on the screen are the local copy's, and a return is
    // never sent on later: returns are recorded on the server alone.
    if (WaitsForServer())
        return false;
    bool found = false;
    DbError error;
    if (!m_db.connection()) {
        ShowMessage(QStringLiteral("数据库没有打开,不能退货。"), Desktop::Information);
        return false;
    }
    if (!ReadSaleLine(*m_db.connection(), m_saleId, &m_line, &found, &error)) {
        ShowMessage(QStringLiteral("无法读取这笔销售:") + error.message, Desktop::Information);
        return false;
    }
    if (!found) {
        ShowMessage(QStringLiteral("找不到这笔销售(ID %1)。").arg(m_saleId), Desktop::Information);
        return false;
    }
    if (m_line.returnable() == 0) {
        ShowMessage(ReturnedAllText(m_line), Desktop::Information);
        return false;
    }
    showLine();
    listMemberSales();
    m_txtQuantity->setFocus(Qt::OtherFocusReason);
    return true;
}

void frmBookReturn::listMemberSales()
{
    m_sales = m_db.OpenRecordset(MemberSalesQuery, CursorType::Keyset, LockType::Optimistic,
                                 {m_line.member});
    if (!m_sales) {
        // The line chosen can still be returned; only the list is missing.
        ShowMessage(QStringLiteral("无法读取该会员的销售:") + m_db.lastError().message,
                    Desktop::Information);
        return;
    }
    m_salesModel->setRecordSet(m_sales.get());
    // Without the marks the list still serves; the line's own figures are read apart.
    if (DbError error; !m_marks->readNew(m_db, &error, m_line.member))
        ShowMessage(QStringLiteral("无法读取退货记录:") + error.message, Desktop::Information);
    for (int row = 0; row < m_sales->recordCount(); ++row) {
        if (m_sales->valueAt(row, IdColumn).toLongLong() == m_saleId) {
            m_salesModel->setCurrentRow(row);
            break;
        }
    }
    m_lstSales->resizeColumnsToContents();
}

void frmBookReturn::lstSales_RowChanged(int row)
{
    if (row < 0 || !m_sales)
        return;
    const qint64 id = m_sales->valueAt(row, IdColumn).toLongLong();
    if (id != m_saleId)
        chooseSale(id);
}

bool frmBookReturn::chooseSale(qint64 saleId)
{
    SaleLine line;
    bool found = false;
    DbError error;
    if (!m_db.connection() || !ReadSaleLine(*m_db.connection(), saleId, &line, &found, &error)) {
        ShowMessage(QStringLiteral("无法读取这笔销售:") + error.message, Desktop::Information);
        return false;
    }
    if (!found) {
        ShowMessage(QStringLiteral("找不到这笔销售(ID %1)。").arg(saleId), Desktop::Information);
        return false;
    }
    m_saleId = saleId;
    m_line = line;
    // Another line: what was entered for the last one is not meant for it; the reason stays.
    m_chkVoid->setChecked(false);
    m_txtQuantity->clear();
    showLine();
    return true;
}

void frmBookReturn::codeScanned(const QString &code)
{
    if (!m_sales)
        return;
    DbError error;
    const QList<CodedBook> books = BooksOfCode(m_db, code, &error);
    if (error.isError()) {
        ShowMessage(QStringLiteral("无法查找这个条码的书籍:") + error.message,
                    Desktop::Information);
        return;
    }
    auto isOfCode = [&books](const QString &category, const QString &book) {
        for (const CodedBook &coded : books) {
            if (coded.category == category && coded.title == book)
                return true;
        }
        return false;
    };
    // The same line again: one copy more, up to what is left.
    if (isOfCode(m_line.category, m_line.book) && m_line.returnable() > 0) {
        const std::optional<int> typed = ParseQuantity(m_txtQuantity->text());
        if (typed && *typed > 0 && *typed < m_line.returnable()) {
            m_txtQuantity->setText(QString::number(*typed + 1));
            m_txtQuantity->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // The member's latest sale of the book with copies left.
    bool bought = false;
    for (int row = 0; row < m_sales->recordCount(); ++row) {
        if (!isOfCode(m_sales->valueAt(row, CategoryColumn).toString(),
                      m_sales->valueAt(row, BookColumn).toString()))
            continue;
        bought = true;
        SaleLine line;
        bool found = false;
        if (!ReadSaleLine(*m_db.connection(), m_sales->valueAt(row, IdColumn).toLongLong(), &line,
                          &found, &error)) {
            ShowMessage(QStringLiteral("无法读取这笔销售:") + error.message, Desktop::Information);
            return;
        }
        if (!found || line.returnable() == 0)
            continue;
        if (!m_salesModel->setCurrentRow(row) || m_line.id != line.id)
            return;
        m_txtQuantity->setText(QStringLiteral("1"));
        m_txtQuantity->setFocus(Qt::OtherFocusReason);
        m_txtQuantity->selectAll();
        return;
    }
    ShowMessage(bought ? QStringLiteral("会员“%1”买的这本书已经全部退回").arg(m_line.member)
                       : QStringLiteral("会员“%1”没有买过条码为 %2 的书籍")
                             .arg(m_line.member, ScannedCodeText(code)),
                Desktop::Information);
}

void frmBookReturn::showLine()
{
    m_lblSale->setText(
        QStringLiteral("ID %1  %2  %3《%4》  %5 本  金额 %6  %7")
            .arg(m_line.id)
            .arg(m_line.member, m_line.category, m_line.book)
            .arg(m_line.quantity)
            .arg(m_line.amount.toMoneyText(), m_line.date.date().toString(ShortDateFormat())));
    m_lblLeft->setText(
        QStringLiteral("已退 %1 本,还可退 %2 本").arg(m_line.returned).arg(m_line.returnable()));
    // A void is for a sale made today and not yet returned in part.
    const bool voidable = m_line.date.date() == today() && m_line.returned == 0;
    if (!voidable)
        m_chkVoid->setChecked(false);
    m_chkVoid->setEnabled(voidable);
    showRefund();
}

void frmBookReturn::showRefund()
{
    const std::optional<int> quantity = ParseQuantity(m_txtQuantity->text());
    if (!quantity || *quantity < 1 || *quantity > m_line.returnable()) {
        m_lblRefund->clear();
        return;
    }
    m_lblRefund->setText(RefundFor(m_line, *quantity).toMoneyText());
}

void frmBookReturn::chkVoid_Click()
{
    // Clearing the box leaves the number in place and only unlocks it for editing.
    if (m_chkVoid->isChecked())
        m_txtQuantity->setText(QString::number(m_line.quantity));
    m_txtQuantity->setReadOnly(m_chkVoid->isChecked());
}

void frmBookReturn::cmdOK_Click()
{
    // The counter may have gone offline while the dialog was open; what was
    // typed stays for when the server is back.
    if (WaitsForServer())
        return;
    const qint64 left = m_line.returnable();
    const std::optional<int> quantity = ParseQuantity(m_txtQuantity->text());
    QString problem;
    QWidget *focus = m_txtQuantity;
    if (!quantity)
        problem = QStringLiteral("退货数量必须是 1 到 %1 之间的整数,请重新输入").arg(left);
    else if (*quantity == 0)
        problem = QStringLiteral("退0本书　本次退货失败！请重新输入退货数量");
    else if (*quantity > left)
        problem = QStringLiteral("退货数量大于可退数量(这笔销售还可退 %1 本),请重新输入").arg(left);
    else if (m_txtReason->toPlainText().trimmed().isEmpty()) {
        problem = QStringLiteral("请填写退货原因");
        focus = m_txtReason;
    }
    if (!problem.isEmpty()) {
        ShowMessage(problem, Desktop::Information);
        focus->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!CheckTextCharacters(this))
        return;
    const QString what = m_chkVoid->isChecked() ? QStringLiteral("作废这笔销售")
                                                : QStringLiteral("退回 %1 本").arg(*quantity);
    // The question names whose sale it is: the dialog takes the sale screen's
    // current line, which need not be the sale just made.
    if (ShowMessage(QStringLiteral("确定%1《%2》(第 %3 号销售,会员 %4),退款 %5 元?")
                        .arg(what, m_line.book, QString::number(m_line.id), m_line.member,
                             RefundFor(m_line, *quantity).toMoneyText()),
                    Desktop::YesNo | Desktop::Question) != Desktop::Yes)
        return;

    ReturnEntry entry;
    entry.saleId = m_saleId;
    entry.quantity = *quantity;
    entry.reason = m_txtReason->toPlainText();
    entry.user = Session().CurrentUserName;
    entry.isVoid = m_chkVoid->isChecked();
    entry.check = PermissionCheck(CurrentLoggedInUser(), 6);
    // One moment for the stored return and its slip.
    entry.when = QDateTime::currentDateTime();
    // Off the window's thread, as a sale: a slow disk keeps the windows
    // painting, and the clerk's input waits until the return is written.
    ReturnOutcome out;
    m_committer.run([&](clsCurrentDb &db) { out = CommitReturn(db, entry); },
                    [this](bool slow) {
                        m_lblBusy->setText(slow ? QStringLiteral("正在保存这次退货:数据文件所在的"
                                                                 "磁盘很慢,请稍候…")
                                                : QString());
                    });
    if (out.status != ReturnOutcome::Recorded) {
        if (TellIfSignedOut(out.error))
            return;
        ShowMessage(out.message, Desktop::Information);
        // What another clerk returned meanwhile shows now; the typed entries stay.
        if (out.status == ReturnOutcome::Refused && out.line.id == m_saleId) {
            m_line = out.line;
            showLine();
        }
        (out.field == ReturnOutcome::Reason ? static_cast<QWidget *>(m_txtReason) : m_txtQuantity)
            ->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The slip is printed once the return is recorded, off the window's thread,
    // while the clerk reads the message; the sale screen's status bar tells how
    // it went.
    PrintReturnSlip(parentWidget() ? parentWidget() : this, m_db, entry, out);
    // The refund as money and the copies in their own sentence: "退款 36,1 本"
    // read as 36.1.
    const QString back = QStringLiteral("退款 %1 元。%2 本书已放回库存(现有库存 %3 本)。")
                             .arg(out.refund.toMoneyText())
                             .arg(entry.quantity)
                             .arg(out.stockAfter);
    ShowMessage(entry.isVoid ? QStringLiteral("作废成功！这笔销售已作废,") + back
                             : QStringLiteral("退货成功！") + back,
                Desktop::Information);
    emit returnRecorded(out);
    accept();
}
