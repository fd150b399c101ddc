/*
 * Lists the baskets the server refused and lets one be sent again or given up. refresh reads the
 * outbox into m_items and builds a tree from it, whose top rows carry the item's id; chosen goes
 * back from the current row through that id to the item. Both commands run the same course: find
 * the basket, test the right and the connection, open the outbox, ask, act on the outbox and the
 * database, then call changed before telling the result.
 */
#include "frmSetAsideSales.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "CounterLink.h"
#include "Desktop.h"
#include "Messages.h"
#include "Permission.h"
#include "Session.h"
#include "UserRights.h"
#include "clsCurrentDb.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order must match the header labels and the texts given to each row. Reason stays last,
// because the last section stretches and the width loop in refresh stops before it.
enum Column { Sold, Clerk, Member, Book, Copies, Amount, Paid, Reason, ColumnCount };

QString soldText(const BasketEntry &entry)
{
    return QDateTime(entry.date, entry.time).toString(u"yyyy-MM-dd hh:mm:ss");
}

QString paymentText(const Payment &payment)
{
    // The amount handed over is optional; without it the kind stands alone.
    return payment.given
               ? QStringLiteral("%1,实收 %2").arg(payment.kind, payment.given->toMoneyText())
               : payment.kind;
}

// The basket as the questions name it.
QString basketText(const BasketEntry &entry)
{
    // All three texts go into one arg call, so a member name that itself contains something like
    // %1 is not filled in by a later replacement.
    return QStringLiteral("%1 卖给“%2”的这笔 %3 元的销售")
        .arg(soldText(entry), entry.member, BasketTotal(entry).toMoneyText());
}

} // namespace

// Builds the widgets and connections but reads nothing; the rows first come with refresh, from
// Form_Load or a change of the counter's state.
frmSetAsideSales::frmSetAsideSales(clsCurrentDb *db, const QString &outboxPath, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
    , m_outboxPath(outboxPath.isEmpty() ? CounterLink::instance().outboxPath() : outboxPath)
{
    setObjectName(QStringLiteral("frmSetAsideSales"));
    setWindowTitle(QStringLiteral("未接受的离线销售"));
    auto *note = new QLabel(QStringLiteral("本机离线时卖出、服务器没有接受的销售。会员已经付款:"
                                           "补上服务器缺少的书籍或会员后重新发送,或者作废"
                                           "(内容记入操作记录)。"),
                            this);
    note->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwSetAside"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({QStringLiteral("卖出时间"), QStringLiteral("收银员"),
                             QStringLiteral("会员名称"), QStringLiteral("书籍"),
                             QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("付款"),
                             QStringLiteral("服务器没有接受的原因")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAlternatingRowColors(true);
    m_list->header()->setStretchLastSection(true);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("lblTotals"));
    m_cmdResend = new QPushButton(QStringLiteral("重新发送"), this);
    m_cmdResend->setObjectName(QStringLiteral("cmdResend"));
    m_cmdVoid = new QPushButton(QStringLiteral("作废"), this);
    m_cmdVoid->setObjectName(QStringLiteral("cmdVoid"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_totals, 1);
    buttons->addWidget(m_cmdResend);
    buttons->addWidget(m_cmdVoid);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(m_cmdResend, &QPushButton::clicked, this, &frmSetAsideSales::cmdResend_Click);
    connect(m_cmdVoid, &QPushButton::clicked, this, &frmSetAsideSales::cmdVoid_Click);
    // The watcher sets aside what the server refuses while the list is open.
    connect(&CounterLink::instance(), &CounterLink::stateChanged, this, &frmSetAsideSales::refresh);
}

frmSetAsideSales::~frmSetAsideSales() = default;

void frmSetAsideSales::Form_Load()
{
    refresh();
    StampCaptions();
    FitToMainWindow(this);
    WhenActivatedAgain(this, [this] { refresh(); });
}

clsCurrentDb &frmSetAsideSales::database()
{
    // Asked anew at each call, so a form made without a database follows CurrentDb() when that is
    // replaced.
    return m_db ? *m_db : CurrentDb();
}

Outbox *frmSetAsideSales::outbox()
{
    // A failed open leaves m_outbox null, so the next call tries again and tells again; once open,
    // it is kept as long as the form.
    if (!m_outbox) {
        DbError error;
        m_outbox = Outbox::open(m_outboxPath, &error);
        if (!m_outbox)
            ShowMessage(QStringLiteral("无法打开本机待上传的销售(%1):%2")
                            .arg(QDir::toNativeSeparators(m_outboxPath), error.message),
                        Desktop::Information);
    }
    return m_outbox.get();
}

void frmSetAsideSales::refresh()
{
    // Taken before the tree is cleared, since clearing deletes the rows. A line's row has no id of
    // its own, so its parent is asked; 0 stands for no choice.
    const qint64 current = m_list->currentItem()
                               ? (m_list->currentItem()->parent() ? m_list->currentItem()->parent()
                                                                  : m_list->currentItem())
                                     ->data(0, Qt::UserRole)
                                     .toLongLong()
                               : 0;
    m_items.clear();
    m_list->clear();
    // A counter that never sold offline has no outbox: nothing is made for it here.
    if (QFileInfo::exists(m_outboxPath) && outbox()) {
        QList<Outbox::Item> all;
        DbError error;
        if (!m_outbox->items(&all, &error, false))
            ShowMessage(QStringLiteral("无法读取本机待上传的销售:") + error.message,
                        Desktop::Information);
        for (const Outbox::Item &item : std::as_const(all)) {
            // A reason marks a refused basket; those without one are still waiting to be sent and
            // stay out of the list.
            if (!item.setAside.isEmpty())
                m_items << item;
        }
    }
    Currency total;
    for (const Outbox::Item &item : std::as_const(m_items)) {
        const BasketEntry &entry = item.entry;
        // Copies add up the quantities, while the book column counts lines: a basket with lines of
        // 2 and 3 copies shows 2 种 and 5.
        int copies = 0;
        for (const BasketLine &line : entry.lines)
            copies += line.quantity;
        auto *basket = new QTreeWidgetItem(
            m_list, {soldText(entry), entry.user, entry.member,
                     QStringLiteral("%1 种").arg(entry.lines.size()), QString::number(copies),
                     BasketTotal(entry).toMoneyText(), paymentText(entry.payment), item.setAside});
        basket->setData(0, Qt::UserRole, item.id);
        basket->setToolTip(Reason, item.setAside);
        for (const BasketLine &line : entry.lines) {
            QString book = QStringLiteral("%1/%2").arg(line.category, line.book);
            if (!line.note.isEmpty())
                book += QStringLiteral("(%1)").arg(line.note);
            // The tree owns the row through its parent. The three leading blanks keep book, copies
            // and amount under their headings; payment and reason belong to the whole basket and
            // stay empty.
            new QTreeWidgetItem(basket,
                                {QString(), QString(), QString(), book,
                                 QString::number(line.quantity), line.soldAmount.toMoneyText()});
        }
        for (const int column : {Copies, Amount}) {
            basket->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
            for (int i = 0; i < basket->childCount(); ++i)
                basket->child(i)->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        // Matched by id, not by position, because baskets may have come or gone. If the chosen one
        // has left the outbox, no other is picked here.
        if (item.id == current)
            m_list->setCurrentItem(basket);
        total = total + BasketTotal(entry);
    }
    // Expanded before the columns are measured, so that the book lines count towards the widths
    // and not just the basket rows.
    m_list->expandAll();
    // An empty list keeps the widths it had, so that its headings stay readable.
    for (int column = 0; !m_items.isEmpty() && column < Reason; ++column)
        m_list->resizeColumnToContents(column);
    m_totals->setText(m_items.isEmpty()
                          ? QStringLiteral("没有服务器未接受的离线销售")
                          : QStringLiteral("共 %1 笔服务器未接受的离线销售,合计 %2 元")
                                .arg(m_items.size())
                                .arg(total.toMoneyText()));
}

// Hands out a copy, which the commands can go on using after refresh has rebuilt m_items.
bool frmSetAsideSales::chosen(Outbox::Item *chosen)
{
    const QTreeWidgetItem *row = m_list->currentItem();
    if (row && row->parent())
        row = row->parent();
    const qint64 id = row ? row->data(0, Qt::UserRole).toLongLong() : 0;
    for (const Outbox::Item &item : std::as_const(m_items)) {
        if (item.id == id) {
            *chosen = item;
            return true;
        }
    }
    ShowMessage(QStringLiteral("请先在列表中选择一笔销售。"), Desktop::Information);
    return false;
}

bool frmSetAsideSales::mayAct()
{
    // Tested first, so that the right is not read from the local copy, which may lag behind the
    // server.
    if (database().isOnCopy()) {
        ShowMessage(OfflineText(), Desktop::Information);
        return false;
    }
    return HasPermission(100, database());
}

void frmSetAsideSales::changed()
{
    CounterLink::instance().outboxChanged();
    // Called directly, so the list is rebuilt whether or not the call before it leads to
    // stateChanged.
    refresh();
}

void frmSetAsideSales::cmdResend_Click()
{
    Outbox::Item item;
    // The order matters: nothing is opened without a chosen basket and the right to act. Past this
    // line m_outbox is not null, which the code below relies on when it dereferences it.
    if (!chosen(&item) || !mayAct() || !outbox())
        return;
    if (ShowMessage(QStringLiteral("把 %1 重新发送到服务器?").arg(basketText(item.entry)),
                    Desktop::YesNo | Desktop::Question) != Desktop::Yes)
        return;
    // Only the id is passed on, not the copy. The outcome is read in steps: not complete means the
    // attempt failed, and a complete one without a recorded or already recorded basket means the
    // server refused it again.
    const ReplayOutcome out = ResendSetAside(*m_outbox, database(), item.id);
    QString text;
    if (!out.complete())
        text = QStringLiteral("没有发送成功,这笔销售仍留在本机:") + out.error.message;
    else if (out.recorded > 0)
        text = QStringLiteral("这笔销售已记录到服务器。");
    else if (out.alreadyRecorded > 0)
        text =
            QStringLiteral("服务器上已经有这笔销售,没有再记录一次;它已从本机待处理的销售中去掉。");
    else
        text = QStringLiteral("服务器仍然没有接受这笔销售:\r\n");
    // The list is brought up to date before the message opens, so that the rows behind it already
    // show the result.
    changed();
    if (out.complete() && out.setAside > 0) {
        bool found = false;
        Outbox::Item again;
        DbError ignored;
        // The item is read again because the copy taken at the start holds the reason of the
        // earlier refusal. If it cannot be read, the message goes out without a reason.
        if (m_outbox->item(item.id, &again, &found, &ignored) && found)
            text += again.setAside;
    }
    ShowMessage(text, Desktop::Information);
}

void frmSetAsideSales::cmdVoid_Click()
{
    Outbox::Item item;
    if (!chosen(&item) || !mayAct() || !outbox())
        return;
    // The second button, No, is the default, so pressing Enter by habit does not void a sale that
    // has been paid for.
    if (ShowMessage(QStringLiteral("作废 %1?\r\n会员已经付过这笔钱;作废以后它不再发送到服务器,"
                                   "它的全部内容记入操作记录。")
                        .arg(basketText(item.entry)),
                    Desktop::YesNo | Desktop::Question | Desktop::DefaultButton2) != Desktop::Yes)
        return;
    bool alreadyRecorded = false;
    DbError error;
    const bool done = GiveUpSetAside(*m_outbox, database(), item.id, CurrentLoggedInUser().userName,
                                     &alreadyRecorded, &error);
    // Done after a failure too, so the list shows what the outbox holds now.
    changed();
    // Success has two forms: a basket the server turns out to have already is taken off the list
    // without being voided, and the person is told so.
    if (!done)
        ShowMessage(QStringLiteral("没有作废,这笔销售仍留在本机:") + error.message,
                    Desktop::Information);
    else if (alreadyRecorded)
        ShowMessage(
            QStringLiteral("服务器上已经有这笔销售,不用作废;它已从本机待处理的销售中去掉。"),
            Desktop::Information);
    else
        ShowMessage(QStringLiteral("这笔销售已作废,内容已记入操作记录。"), Desktop::Information);
}
