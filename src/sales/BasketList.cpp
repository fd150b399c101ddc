/*
 * Keeps the lines of a sale in m_lines and treats the list on screen as a picture of them: each
 * change goes into m_lines first, then showLines rebuilds every row and the total. linesChanged
 * goes out when lines are added, edited, removed or cleared, but not when a price or the rate is
 * set. The payment half stands apart: showChange works out its text from the chosen kind, the
 * typed amount and the due last given to setDue, which is not taken from the total here.
 */
#include "BasketList.h"

#include "SaleAmount.h"
#include "Twips.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>

namespace {

enum Column { BookColumn, QuantityColumn, PriceColumn, RateColumn, AmountColumn };

// The quantity cell is edited in a box that takes whole numbers from 1 up to
// the stock the line's book had when it was added.
class QuantityDelegate : public QStyledItemDelegate
{
public:
    QuantityDelegate(const BasketList *basket, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_basket(basket)
    {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *box = new QSpinBox(parent);
        const BasketList::Line &line = m_basket->line(index.row());
        // The line's own quantity counts beside the stock, because add can raise it above the
        // stock: with stock 3 and quantity 5 the box goes up to 5. With stock and quantity 0 it
        // still offers 1.
        box->setRange(1, qBound(1, qMax(line.stock, line.quantity), MaxSaleQuantity));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QSpinBox *>(editor)->setValue(index.data().toInt());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *box = static_cast<QSpinBox *>(editor);
        // Takes in digits typed but not yet turned into the box's value.
        box->interpretText();
        // Changing the cell raises itemChanged, whose handler in BasketList's constructor carries
        // the number into m_lines.
        model->setData(index, QString::number(box->value()));
    }

private:
    const BasketList *m_basket;
};

// No layout manages these widgets, so a label is sized by hand, and showLines and showChange must
// size theirs again after a new text.
QLabel *label(QWidget *parent, const QString &text, int leftTw, int topTw)
{
    auto *l = new QLabel(text, parent);
    l->move(Pixels(leftTw), Pixels(topTw));
    l->adjustSize();
    return l;
}

} // namespace

BasketList::BasketList(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("basket"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstBasket"));
    m_list->setHeaderLabels({QStringLiteral("书籍"), QStringLiteral("数量"), QStringLiteral("单价"),
                             QStringLiteral("折率"), QStringLiteral("金额")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_list->setItemDelegateForColumn(QuantityColumn, new QuantityDelegate(this, m_list));
    m_list->setGeometry(TwipsRect(0, 0, 6300, 1560));
    m_list->header()->resizeSection(BookColumn, Pixels(2400));
    for (int c = QuantityColumn; c <= AmountColumn; ++c)
        m_list->header()->resizeSection(c, Pixels(c == AmountColumn ? 1200 : 850));
    // The filter gets Delete before the list does, which would otherwise treat it as one of its
    // own keys.
    m_list->installEventFilter(this);

    m_total = label(this, QString(), 6420, 45);
    m_total->setObjectName(QStringLiteral("lblTotal"));
    m_remove = new QPushButton(QStringLiteral("移除"), this);
    m_remove->setObjectName(QStringLiteral("cmdRemove"));
    m_remove->setGeometry(TwipsRect(9060, 0, 1095, 360));
    m_remove->setEnabled(false);

    label(this, QStringLiteral("付款方式:"), 6420, 435);
    m_payKind = new QComboBox(this);
    m_payKind->setObjectName(QStringLiteral("cboPayKind"));
    m_payKind->setGeometry(TwipsRect(7440, 390, 1500, 300));
    label(this, QStringLiteral("实收金额:"), 6420, 825);
    m_given = new QLineEdit(this);
    m_given->setObjectName(QStringLiteral("txtGiven"));
    m_given->setGeometry(TwipsRect(7440, 780, 1500, 300));
    m_change = label(this, QString(), 6420, 1215);
    m_change->setObjectName(QStringLiteral("lblChange"));
    resize(Pixels(10260), Pixels(1560));

    connect(m_remove, &QPushButton::clicked, this, &BasketList::removeCurrentLine);
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { m_remove->setEnabled(current != nullptr); });
    // Takes an edited quantity into its line. Text that is no quantity, or one below 1, leaves
    // m_lines as it was, and showLines then puts the old number back in the cell. m_showing holds
    // off the same signal when showLines itself fills the cells.
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (m_showing || column != QuantityColumn)
            return;
        const int row = m_list->indexOfTopLevelItem(item);
        const std::optional<int> quantity = ParseQuantity(item->text(QuantityColumn));
        if (row >= 0 && quantity && *quantity > 0)
            m_lines[row].quantity = *quantity;
        showLines();
        emit linesChanged();
    });
    connect(m_payKind, &QComboBox::currentIndexChanged, this, [this] {
        // Only cash is handed over.
        m_given->setEnabled(isCash());
        showChange();
    });
    connect(m_given, &QLineEdit::textChanged, this, &BasketList::showChange);
    // No kinds are loaded yet, so isCash is false; setPayKinds sets this again.
    m_given->setEnabled(false);
}

// Category and book together identify a line. add keeps one line for each pair, so the first match
// is the only one; 0 means the book is not in the basket.
int BasketList::quantityOf(const QString &category, const QString &book) const
{
    for (const Line &l : m_lines) {
        if (l.category == category && l.book == book)
            return l.quantity;
    }
    return 0;
}

void BasketList::add(const Line &line)
{
    int row = -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].category == line.category && m_lines[i].book == line.book)
            row = i;
    }
    if (row < 0) {
        m_lines << line;
        row = int(m_lines.size()) - 1;
    } else {
        // The newest price and stock hold for the whole line: 2 at 10.00 and then 3 at 12.00
        // become 5 at 12.00.
        m_lines[row].quantity += line.quantity;
        m_lines[row].unitPrice = line.unitPrice;
        m_lines[row].stock = line.stock;
    }
    showLines();
    // Comes after showLines, since a new line has no item to select before that.
    selectLine(row);
    emit linesChanged();
}

// Leaves the rate, the due and the payment boxes alone; clearPayment resets the boxes.
void BasketList::clear()
{
    m_lines.clear();
    showLines();
    emit linesChanged();
}

// The index must be that of an existing line. The total shown follows at once, the change only at
// the next setDue.
void BasketList::setUnitPrice(int index, Currency price)
{
    m_lines[index].unitPrice = price;
    showLines();
}

void BasketList::selectLine(int index)
{
    if (QTreeWidgetItem *item = m_list->topLevelItem(index))
        m_list->setCurrentItem(item);
}

void BasketList::setRate(std::optional<Currency> rate)
{
    m_rate = rate;
    showLines();
}

// The cells, the total and basketLines all take their amounts from here, so they agree.
std::optional<Currency> BasketList::amountOf(const Line &line) const
{
    if (!m_rate)
        return std::nullopt;
    return SaleAmount(line.quantity, line.unitPrice, *m_rate);
}

QList<BasketLine> BasketList::basketLines(const QString &note) const
{
    QList<BasketLine> lines;
    for (const Line &l : m_lines)
        lines.append({l.category, l.book, l.quantity, note, amountOf(l)});
    return lines;
}

// Adds up the lines' own amounts. An empty basket gives a default Currency even without a rate, so
// showLines tests for emptiness first.
std::optional<Currency> BasketList::total() const
{
    Currency sum;
    for (const Line &l : m_lines) {
        const std::optional<Currency> amount = amountOf(l);
        if (!amount)
            return std::nullopt;
        sum = sum + *amount;
    }
    return sum;
}

void BasketList::showLines()
{
    m_showing = true;
    // Read before clear destroys the items; -1 when no line is current.
    const int current = m_list->indexOfTopLevelItem(m_list->currentItem());
    m_list->clear();
    for (const Line &l : std::as_const(m_lines)) {
        // Made with the list as parent, the item goes to the end, so row n shows m_lines[n]. The
        // quantity editor, the edit handler and removeCurrentLine all use the row as that index.
        auto *item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setText(BookColumn, l.book + QStringLiteral(" (") + l.category + u')');
        item->setText(QuantityColumn, QString::number(l.quantity));
        item->setText(PriceColumn, l.unitPrice.toMoneyText());
        const std::optional<Currency> amount = amountOf(l);
        if (m_rate)
            item->setText(RateColumn, RatePercentText(*m_rate) + u'%');
        if (amount)
            item->setText(AmountColumn, amount->toMoneyText());
        for (int c = QuantityColumn; c <= AmountColumn; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The same row stays current, or the last one if that row is gone: taking out row 2 of rows 0
    // to 2 selects row 1. With no lines left this asks for -1, which selectLine ignores.
    if (current >= 0)
        selectLine(qMin(current, int(m_lines.size()) - 1));
    m_remove->setEnabled(m_list->currentItem() != nullptr);
    const std::optional<Currency> sum = total();
    m_total->setText(m_lines.isEmpty() ? QString()
                     : sum             ? QStringLiteral("合计: %1 元").arg(sum->toMoneyText())
                                       : QStringLiteral("合计: (请先选择会员)"));
    m_total->adjustSize();
    m_showing = false;
}

void BasketList::removeCurrentLine()
{
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return;
    m_lines.removeAt(row);
    showLines();
    emit linesChanged();
}

bool BasketList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        removeCurrentLine();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BasketList::setPayKinds(const QList<PayKind> &kinds)
{
    const QString chosen = m_payKind->currentText();
    m_kinds = kinds;
    // Refilling the box would signal while it is only partly filled. With the signals held back,
    // the enabling and the change text are brought up to date by hand below.
    const QSignalBlocker quiet(m_payKind);
    m_payKind->clear();
    for (const PayKind &k : kinds)
        m_payKind->addItem(k.name);
    const int again = m_payKind->findText(chosen);
    m_payKind->setCurrentIndex(again >= 0 ? again : 0);
    m_given->setEnabled(isCash());
    showChange();
}

void BasketList::setDue(std::optional<Currency> due)
{
    m_due = due;
    showChange();
}

// The box's index is also the index into m_kinds, as setPayKinds fills both in one order. An empty
// box has index -1 and is not cash.
bool BasketList::isCash() const
{
    const int index = m_payKind->currentIndex();
    return index >= 0 && index < m_kinds.size() && m_kinds[index].cash;
}

// An empty box gives nullopt with *readable true; "abc" or "-5" gives nullopt with *readable
// false. payment and showChange rely on that difference.
std::optional<Currency> BasketList::given(bool *readable) const
{
    const QString text = m_given->text().trimmed();
    *readable = true;
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Currency> amount = Currency::parse(text);
    *readable = amount && *amount >= Currency();
    return *readable ? amount : std::nullopt;
}

Payment BasketList::payment(std::optional<Currency> due) const
{
    Payment p;
    p.kind = m_payKind->currentText();
    if (isCash()) {
        bool readable = false;
        p.given = given(&readable);
        // With 36.50 due, an empty box counts as 36.50 handed over. Unreadable text leaves given
        // empty instead of passing for exact payment.
        if (!p.given && readable)
            p.given = due;
    }
    return p;
}

bool BasketList::paymentTouched() const
{
    return m_payKind->currentIndex() > 0 || !m_given->text().trimmed().isEmpty();
}

// The due stays, and with no kinds loaded the index goes to -1.
void BasketList::clearPayment()
{
    m_given->clear();
    m_payKind->setCurrentIndex(m_payKind->count() > 0 ? 0 : -1);
}

void BasketList::showChange()
{
    bool readable = false;
    const std::optional<Currency> handed = given(&readable);
    QString text;
    if (isCash() && !readable)
        text = QStringLiteral("实收金额不是金额");
    else if (isCash() && handed && m_due) {
        // Subtracts the smaller from the larger, so the figure is never negative: with 36.50 due,
        // 50 gives 13.50 change and 30 is 6.50 short.
        text = *handed >= *m_due
                   ? QStringLiteral("找零: %1 元").arg((*handed - *m_due).toMoneyText())
                   : QStringLiteral("还差 %1 元").arg((*m_due - *handed).toMoneyText());
    }
    m_change->setText(text);
    m_change->adjustSize();
}
