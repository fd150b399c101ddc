#include "frmBookSell.h"

#include "BasketList.h"
#include "ChildWindows.h"
#include "CounterLink.h"
#include "Desktop.h"
#include "FieldValue.h"
#include "FormServices.h"
#include "LookupField.h"
#include "Messages.h"
#include "Permission.h"
#include "Receipt.h"
#include "RecordSet.h"
#include "RecordedReceipts.h"
#include "ReturnMarks.h"
#include "SaleAmount.h"
#include "SaleCommit.h"
#include "SaleScan.h"
#include "ScanReader.h"
#include "Session.h"
#include "Twips.h"
#include "clsCurrentDb.h"
#include "frmMember.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <QUuid>

namespace {

// The rows of the entries, in twips: labels at the left, the inputs in one
// column, the information labels to their right, the note at the right.
constexpr int LabelLeft = 120;
constexpr int InputLeft = 1320;
constexpr int InputWidth = 2400;
constexpr int InfoLeft = 3840;
constexpr int RightLeft = 5700;
constexpr int RowTop[] = {480, 870, 1260, 1650, 2040, 2430};
constexpr int RowHeight = 300;
enum Row { MemberRow, DateRow, KindRow, BookRow, QuantityRow, AmountRow };
constexpr int BasketTop = 3420;
constexpr int BasketHeight = 1560;

TwipsPlace inputPlace(Row row)
{
    return {InputLeft, RowTop[row], InputWidth, RowHeight};
}

// A label's top for the row it explains: level with the input's text.
int labelTop(Row row)
{
    return RowTop[row] + 45;
}

QLabel *infoLabel(QWidget *form, const char *name, Row row)
{
    auto *label = new QLabel(form);
    label->setObjectName(QLatin1String(name));
    label->move(Pixels(InfoLeft), Pixels(labelTop(row)));
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

void setCaption(QLabel *label, const QString &text)
{
    label->setText(text);
    label->adjustSize();
}

bool isEntry(const usrCombo *selector, const QString &text)
{
    const QComboBox *box = selector->Combo1();
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text)
            return true;
    }
    return false;
}

// The focus leaves for good: not to a message box or the control's own list,
// nor because the window is closing.
bool leavesForGood(const QWidget *control, const QFocusEvent *event)
{
    return event->reason() != Qt::PopupFocusReason &&
           event->reason() != Qt::ActiveWindowFocusReason && control->isVisible() &&
           control->window()->isActiveWindow();
}

// The columns of the grid's query that the marks read.
constexpr int IdColumn = 0;
constexpr int QuantityColumn = 5;

const QString BookSellQuery =
    QStringLiteral("select ID,会员名称,卖书时间,书籍类别,书籍名称,书籍数量,收入价格 ,备注 from "
                   "tblBookSell Order by ID desc ");

// What the sale sends as the amount shown when the screen showed none: no
// sale computes a negative amount, so the commit answers with its own.
constexpr Currency NoAmountShown = Currency::fromUnits(-1);

// After the last sale's date in the status bar: kept at the counter, waiting
// for the server; and once the server has it.
const QString OfflineSaleNote = QStringLiteral("(离线保存,待上传)");
const QString SentSaleNote = QStringLiteral("(离线保存,已上传)");

QString quantityRangeText()
{
    return QStringLiteral("书籍数量必须是 0 到 %1 之间的整数,请重新输入").arg(MaxSaleQuantity);
}

} // namespace

frmBookSell::frmBookSell(clsCurrentDb *db, QWidget *parent)
    : RecordForm(QStringLiteral("售书"), BookSellQuery, db, parent)
{
    setObjectName(QStringLiteral("frmBookSell"));

    // clang-format off
    m_label1 = new QLabel(QStringLiteral("系统主要是演示销售关系\r\n\t统计某一类书籍的销售量，某一团体的购书量．\r\n"), this);
    // clang-format on
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->move(Pixels(RightLeft), Pixels(90));
    m_label1->adjustSize();

    // The selectors stand over the carriers of the sale's columns. They follow
    // no row, so the carriers stay empty and every move empties the selectors.
    auto selector = [this](const char *name, int index, const QString &column, Row row,
                           const QString &source) {
        usrCombo *combo = addLookupField(index, column, source, inputPlace(row), true,
                                         SelectorField::Copy::AtUpdate);
        combo->setObjectName(QLatin1String(name));
        return combo;
    };

    addLabel(2, QStringLiteral("*会员名称:"), LabelLeft, labelTop(MemberRow));
    m_usrMember = selector("usrMember", 2, QStringLiteral("会员名称"), MemberRow,
                           QStringLiteral("Select 会员名称 from tblMember"));
    m_lblUser = infoLabel(this, "lblUser", MemberRow);
    QPalette darkRed = m_lblUser->palette();
    darkRed.setColor(QPalette::WindowText, QColor(0xc0, 0, 0));
    m_lblUser->setPalette(darkRed);

    // A picker of its own beside its carrier: a move leaves the sale date as it is.
    addLabel(3, QStringLiteral("卖书时间:"), LabelLeft, labelTop(DateRow));
    addTextField(3, QStringLiteral("卖书时间"), inputPlace(DateRow))->hide();
    m_dtPicker = addDatePicker(inputPlace(DateRow));
    m_dtPicker->setObjectName(QStringLiteral("DTPicker1"));
    m_pickerDay = today();
    m_dtPicker->setDate(m_pickerDay);
    m_dtPicker->setProperty("Tag", QStringLiteral("1"));

    addLabel(4, QStringLiteral("*书籍类别:"), LabelLeft, labelTop(KindRow));
    m_usrBookKind = selector("usrBookKind", 4, QStringLiteral("书籍类别"), KindRow,
                             QStringLiteral("Select 书籍类别名称 from tblBookKind"));
    addLabel(5, QStringLiteral("*书籍名称:"), LabelLeft, labelTop(BookRow));
    m_usrBookName = selector("UsrBookName", 5, QStringLiteral("书籍名称"), BookRow,
                             QStringLiteral("Select 书籍名称  from tblBook"));
    m_lblBookPer = infoLabel(this, "lblBookPer", BookRow);

    addLabel(6, QStringLiteral("*书籍数量:"), LabelLeft, labelTop(QuantityRow));
    m_quantity = addTextField(6, QStringLiteral("书籍数量"), inputPlace(QuantityRow), true);
    m_lblBookCount = infoLabel(this, "lblBookCount", QuantityRow);

    addLabel(7, QStringLiteral("应收金额为:"), LabelLeft, labelTop(AmountRow));
    m_amount = addTextField(7, QStringLiteral("收入价格"), inputPlace(AmountRow));
    m_amount->setReadOnly(true);

    addLabel(1, QStringLiteral("备注:"), RightLeft, labelTop(DateRow));
    m_note = addMemoField(1, QStringLiteral("备注"), {RightLeft, 1200, 4500, 1530});

    m_cmdSell = addButton("cmdSell", QStringLiteral("售书"), {InputLeft, 2910, 1095, 375});
    m_cmdUserClose =
        addButton("cmdUserClose", QStringLiteral("取消"), {InputLeft + 1300, 2910, 1095, 375});
    m_cmdReturn =
        addButton("cmdReturn", QStringLiteral("退货…"), {InputLeft + 2600, 2910, 1095, 375});
    m_cmdReprint =
        addButton("cmdReprint", QStringLiteral("补打小票"), {InputLeft + 3900, 2910, 1095, 375});

    // The basket stands between the buttons and the grid; its controls come
    // after the grid in the Tab order, so that a sale of one book is typed as before.
    m_cmdAdd = addButton("cmdAdd", QStringLiteral("加入"), {InfoLeft, 2400, 900, 360});
    m_basket = new BasketList(this);
    m_basket->move(Pixels(LabelLeft), Pixels(BasketTop));

    setGridPlace(BasketTop + BasketHeight + 120, 3600);
    setDesignSize(10500, BasketTop + BasketHeight + 120 + 3600);

    connect(m_usrMember, &usrCombo::Click, this, &frmBookSell::usrMember_Click);
    connect(m_usrMember, &usrCombo::NoDataOpenForm, this, &frmBookSell::usrMember_NoDataOpenForm);
    connect(m_usrBookKind, &usrCombo::Click, this, &frmBookSell::usrBookKind_Click);
    connect(m_usrBookKind, &usrCombo::NoDataOpenForm, this,
            &frmBookSell::usrBookKind_NoDataOpenForm);
    connect(m_usrBookName, &usrCombo::Click, this, &frmBookSell::UsrBookName_Click);
    connect(m_usrBookName, &usrCombo::NoDataOpenForm, this,
            &frmBookSell::UsrBookName_NoDataOpenForm);
    connect(m_cmdSell, &QPushButton::clicked, this, &frmBookSell::cmdSell_Click);
    connect(m_cmdUserClose, &QPushButton::clicked, this, &frmBookSell::cmdUserClose_Click);
    connect(m_cmdReturn, &QPushButton::clicked, this, &frmBookSell::cmdReturn_Click);
    connect(m_cmdAdd, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(m_basket, &BasketList::linesChanged, this, [this] { m_basket->setDue(due()); });
    connect(m_cmdReprint, &QPushButton::clicked, this, &frmBookSell::cmdReprint_Click);
    // Typed, pasted or composed by an input method: the amount follows the
    // quantity as it stands.
    connect(m_quantity, &QLineEdit::textChanged, this, &frmBookSell::computeAmount);
    // A scanner's code, wherever the focus is on the screen.
    connect(new ScanReader(this), &ScanReader::scanned, this,
            [this](const QString &code) { ApplySaleScan(*this, database(), code); });
}

frmBookSell::~frmBookSell()
{
    delete m_lblLastSale;
}

void frmBookSell::RefreshLookupLists()
{
    // Member, category, book; each shows its empty carrier again.
    refillLists();
    m_lookedUpMember.clear();
    m_lookedUpKind.clear();
    m_lookedUpBook.clear();
}

void frmBookSell::CopyFieldsToSelectors()
{
    auto carrier = [this](int index) {
        const auto *box = qobject_cast<QLineEdit *>(txtFields(index));
        return box ? box->text() : QString();
    };
    if (const QString date = carrier(3); !date.isEmpty()) {
        const QDate d = QDate::fromString(date.left(10), Qt::ISODate);
        if (d.isValid())
            m_dtPicker->setDate(d);
    }
    m_usrMember->setText(carrier(2));
    m_usrBookKind->setText(carrier(4));
    m_usrBookName->setText(carrier(5));
}

void frmBookSell::afterOpen()
{
    // Newest first: the top row holds the highest ID.
    if (RecordSet *sales = adoPrimaryRS(); sales && sales->recordCount() > 0)
        m_lastSaleId = sales->valueAt(0, IdColumn).toLongLong();
    m_marks = new ReturnMarks(
        Dg(), [this] { return adoPrimaryRS(); }, IdColumn, QuantityColumn);
    m_onCopy = database().isOnCopy();
    // A counter going offline onto its local copy, or back onto the server.
    connect(&CounterLink::instance(), &CounterLink::stateChanged, this,
            &frmBookSell::followDatabase);
    readPayKinds();
    if (DbError error; !readNewReturns(&error))
        ShowMessage(QStringLiteral("无法读取退货记录:") + error.message, Desktop::Information);
}

void frmBookSell::followDatabase()
{
    clsCurrentDb &db = database();
    RecordSet *sales = adoPrimaryRS();
    if (db.isOnCopy() == m_onCopy || !db.connection() || !sales)
        return;
    m_onCopy = db.isOnCopy();
    // The grid lists the sales of the database the screen works on now: the
    // copy's (those sold offline) or the server's, which has them too once
    // they were sent. The selectors keep what the clerk chose.
    sales->useConnection(*db.connection());
    m_keepSelectors = true;
    const bool read = sales->requery();
    m_keepSelectors = false;
    m_lastSaleId = read && sales->recordCount() > 0 ? sales->valueAt(0, IdColumn).toLongLong() : 0;
    ReturnMarks *before = m_marks;
    m_marks = new ReturnMarks(
        Dg(), [this] { return adoPrimaryRS(); }, IdColumn, QuantityColumn);
    delete before;
    attachGrid();
    DbError error = sales->lastError();
    // Back on the server only once the outbox is empty: the last sale made
    // offline is on the server now.
    if (!m_onCopy && m_lblLastSale)
        m_lblLastSale->setText(m_lblLastSale->text().replace(OfflineSaleNote, SentSaleNote));
    if ((!read || !readNewReturns(&error)) && statusLabel())
        statusLabel()->setText(QStringLiteral("销售列表没有更新:") + error.message);
}

bool frmBookSell::readNewReturns(DbError *error)
{
    return !m_marks || m_marks->readNew(database(), error);
}

QString frmBookSell::returnMark(int row) const
{
    return m_marks ? m_marks->mark(row) : QString();
}

bool frmBookSell::isTakenBackWhole(int row) const
{
    return m_marks && m_marks->isTakenBackWhole(row);
}

void frmBookSell::closeEvent(QCloseEvent *event)
{
    // The books in the basket are a sale not yet made: closing gives them up
    // only when the clerk says so, 否 being the answer at hand. The main
    // window's exit and re-login close the screen this way too.
    if (!m_basket->isEmpty()) {
        int copies = 0;
        for (int i = 0; i < m_basket->lineCount(); ++i)
            copies += m_basket->line(i).quantity;
        if (ShowMessage(QStringLiteral("购物篮里还有 %1 种书共 %2 本没有售出。关闭售书会放弃"
                                       "购物篮,确定要关闭吗?")
                            .arg(m_basket->lineCount())
                            .arg(copies),
                        Desktop::YesNo | Desktop::Question | Desktop::DefaultButton2) !=
            Desktop::Yes) {
            event->ignore();
            return;
        }
    }
    RecordForm::closeEvent(event);
}

void frmBookSell::onActivate()
{
    RefreshLookupLists();
    followToday();
    // A list the administrator changed meanwhile.
    readPayKinds();
    if (DbError error; !showNewSales(0, &error) || !readNewReturns(&error))
        ShowMessage(QStringLiteral("销售列表没有更新:") + error.message, Desktop::Information);
}

bool frmBookSell::showNewSales(qint64 current, DbError *error)
{
    RecordSet *sales = adoPrimaryRS();
    if (!sales)
        return true;
    const std::unique_ptr<RecordSet> added = database().OpenRecordset(
        QStringLiteral("SELECT ID FROM tblBookSell WHERE ID > ? ORDER BY ID"), CursorType::Keyset,
        LockType::Optimistic, {m_lastSaleId});
    if (!added) {
        *error = database().lastError();
        return false;
    }
    int currentRow = -1; // the row of current, once it is in
    for (int row = 0; row < added->recordCount(); ++row) {
        const qint64 id = added->valueAt(row, 0).toLongLong();
        if (!sales->insertStoredRow(0, id)) {
            *error = sales->lastError();
            return false;
        }
        m_lastSaleId = qMax(m_lastSaleId, id);
        if (id == current)
            currentRow = 0;
        else if (currentRow >= 0)
            ++currentRow;
    }
    if (currentRow < 0)
        return current == 0;
    m_keepSelectors = true;
    const bool moved = sales->moveTo(currentRow);
    m_keepSelectors = false;
    attachGrid();
    if (!moved)
        *error = sales->lastError();
    return moved;
}

QDate frmBookSell::today() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void frmBookSell::followToday()
{
    if (m_dtPicker->date() == m_pickerDay && today() != m_pickerDay) {
        m_pickerDay = today();
        m_dtPicker->setDate(m_pickerDay);
    }
}

void frmBookSell::adoPrimaryRS_MoveComplete()
{
    if (m_keepSelectors)
        return;
    CopyFieldsToSelectors();
    RecordForm::adoPrimaryRS_MoveComplete();
}

void frmBookSell::usrMember_Click()
{
    const QString member = m_usrMember->text();
    // Until the look-up has priced this member, no rate is known: the
    // previous member's is not this one's.
    forgetMember();
    m_lookedUpMember = member;
    DbError error;
    const QString level =
        LookupField(database(), QStringLiteral("会员等级"), QStringLiteral("tblMember"),
                    QStringLiteral("会员名称=?"), {member}, &error);
    if (error.isError()) {
        ShowMessage(error.message, Desktop::Information);
        return;
    }
    const QString rateText =
        LookupField(database(), QStringLiteral("等级打折率"), QStringLiteral("tblStep"),
                    QStringLiteral("等级名称=?"), {level}, &error);
    if (error.isError()) {
        ShowMessage(error.message, Desktop::Information);
        return;
    }
    const std::optional<Currency> rate = Currency::parse(rateText);
    if (!rate) {
        // An unknown level or a level without a rate would price the sale at nothing.
        ShowMessage(QStringLiteral("会员“%1”的会员类型“%2”没有折率,请先在会员类别中输入折率。")
                        .arg(member, level),
                    Desktop::Information);
        return;
    }
    m_memberRate = *rate;
    m_hasRate = true;
    setCaption(m_lblUser, QStringLiteral("会员类型:[") + level + QStringLiteral("] 折率:") +
                              RatePercentText(m_memberRate) + u'%');
    computeAmount();
}

void frmBookSell::forgetMember()
{
    m_memberRate = Currency();
    m_hasRate = false;
    m_lookedUpMember.clear();
    setCaption(m_lblUser, QString());
    computeAmount();
}

void frmBookSell::usrMember_NoDataOpenForm()
{
    // The typed name stays; coming back here refills the lists, and the new
    // member can then be chosen. Offline the members are the server's to
    // add: the editor waits for it, as its menu does.
    if (WaitsForServer())
        return;
    openChild<frmMember>();
}

void frmBookSell::usrBookKind_Click()
{
    // The category as chosen from the list, blanks and all: its books are
    // stored under the name as it was typed in the category editor, and the
    // look-up of the book and the sale use it so too.
    m_usrBookName->setDataSource(QStringLiteral("Select 书籍名称 from tblBook Where 书籍类别 = ?"),
                                 {m_usrBookKind->text()});
    m_usrBookName->DataShow();
    m_lookedUpKind = m_usrBookKind->text();
    m_lookedUpBook.clear();
}

void frmBookSell::usrBookKind_NoDataOpenForm()
{
    ShowMessage(QStringLiteral("库里没有这个类别,请先输入书籍的类别"), Desktop::Information);
    m_usrBookKind->setText(QString());
}

void frmBookSell::UsrBookName_Click()
{
    const QString kind = m_usrBookKind->text();
    const QString book = m_usrBookName->text();
    if (TrimSpaces(kind).isEmpty() || TrimSpaces(book).isEmpty())
        return;
    m_lookedUpBook = book;
    const QString condition = QStringLiteral("书籍类别=? and 书籍名称=?");
    DbError error;
    const QString stockText =
        LookupField(database(), QStringLiteral("书籍数量"), QStringLiteral("tblBook"), condition,
                    {kind, book}, &error);
    if (error.isError()) {
        ShowMessage(error.message, Desktop::Information);
        return;
    }
    if (stockText.isEmpty()) {
        // No stock read: the book may not be in that category at all (a
        // category typed and kept that is not in the list leaves every book
        // in the list), which is no stock in a wrong format.
        const QString id = LookupField(database(), QStringLiteral("ID"), QStringLiteral("tblBook"),
                                       condition, {kind, book}, &error);
        if (error.isError()) {
            ShowMessage(error.message, Desktop::Information);
            return;
        }
        if (id.isEmpty()) {
            ShowMessage(NoSuchBookText(kind, book) +
                            QStringLiteral(",请从列表中选择书籍类别和书籍。"),
                        Desktop::Information);
            return;
        }
    }
    bool ok = false;
    const qint32 stock = stockText.toInt(&ok);
    if (!ok) {
        ShowMessage(QStringLiteral("书籍数量录入的格式不正确!"), Desktop::Information);
        return;
    }
    m_bookStock = stock;
    m_stockKind = kind;
    m_stockBook = book;
    const QString priceText =
        LookupField(database(), QStringLiteral("书籍单价"), QStringLiteral("tblBook"), condition,
                    {kind, book}, &error);
    if (error.isError()) {
        ShowMessage(error.message, Desktop::Information);
        return;
    }
    const std::optional<Currency> price = Currency::parse(priceText);
    if (!price) {
        ShowMessage(QStringLiteral("书籍数量录入的格式不正确!"), Desktop::Information);
        return;
    }
    m_unitPrice = *price;
    setCaption(m_lblBookCount, QStringLiteral("库存数:") + QString::number(m_bookStock));
    setCaption(m_lblBookPer, QStringLiteral("单价:") + m_unitPrice.toMoneyText());
    computeAmount();
}

void frmBookSell::UsrBookName_NoDataOpenForm()
{
    ShowMessage(QStringLiteral("库里没有这个书籍,请先购入书 CTL+E"), Desktop::Information);
    m_usrBookName->setText(QString());
}

void frmBookSell::lookUpTyped(usrCombo *selector)
{
    const QString text = selector->text();
    if (text.isEmpty() || !isEntry(selector, text))
        return;
    if (selector == m_usrMember && text != m_lookedUpMember)
        usrMember_Click();
    else if (selector == m_usrBookKind && text != m_lookedUpKind)
        usrBookKind_Click();
    else if (selector == m_usrBookName && text != m_lookedUpBook)
        UsrBookName_Click();
}

void frmBookSell::computeAmount()
{
    const std::optional<int> quantity = ParseQuantity(m_quantity->text());
    // Without a member's rate there is no amount to show.
    const std::optional<Currency> amount =
        quantity && m_hasRate ? SaleAmount(*quantity, m_unitPrice, m_memberRate) : std::nullopt;
    m_amount->setText(amount ? amount->toString() : QString());
    if (m_basket) {
        m_basket->setRate(m_hasRate ? std::optional<Currency>(m_memberRate) : std::nullopt);
        m_basket->setDue(due());
    }
}

bool frmBookSell::txtFields_KeyPress(QKeyEvent *key)
{
    // Digits type; the editing and moving keys edit; any other character is
    // no part of a quantity and is dropped.
    const QString typed = key->text();
    if (typed.isEmpty() || key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    const QChar c = typed.front();
    if (c.isPrint() && !(c >= u'0' && c <= u'9')) {
        Desktop::instance().beep();
        return true;
    }
    return false;
}

void frmBookSell::checkQuantity(const QFocusEvent *leaving)
{
    if (TrimSpaces(m_quantity->text()).isEmpty())
        m_quantity->setText(QStringLiteral("0"));
    const QString problem = quantityProblem();
    if (problem.isEmpty()) {
        computeAmount();
        return;
    }
    // Told once for one quantity of one book; and after the click that took
    // the focus away, which the message would otherwise swallow: when that
    // click was 售书, the sale tells it itself.
    const QString told = quantityShown();
    if (told == m_toldQuantity)
        return;
    AfterClick(this, leaving, [this, problem, told] {
        if (m_quantity->hasFocus())
            return;
        tellQuantity(problem, told);
    });
}

QString frmBookSell::quantityProblem() const
{
    const std::optional<int> quantity = ParseQuantity(m_quantity->text());
    if (!quantity)
        return quantityRangeText();
    if (stockIsOfTheBookShown() && *quantity > m_bookStock)
        return QStringLiteral("售书数量大于库存数, 请购买对应书籍入库,请重新输入");
    return QString();
}

QString frmBookSell::quantityShown() const
{
    return m_quantity->text() + u'\n' + m_usrBookKind->text() + u'\n' + m_usrBookName->text();
}

void frmBookSell::tellQuantity(const QString &problem, const QString &told)
{
    m_toldQuantity = told;
    ShowMessage(problem, Desktop::Information);
    // After the change of focus under way has ended.
    QMetaObject::invokeMethod(
        m_quantity, [box = m_quantity] { box->setFocus(Qt::OtherFocusReason); },
        Qt::QueuedConnection);
}

bool frmBookSell::stockIsOfTheBookShown() const
{
    // A quantity typed before the book is chosen is held against its stock
    // when the box is left again, and by the sale itself.
    return !m_stockBook.isEmpty() && m_usrBookName->text() == m_stockBook &&
           m_usrBookKind->text() == m_stockKind;
}

bool frmBookSell::choosesWithArrows(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        break;
    default:
        return false;
    }
    for (const QWidget *chooser :
         {static_cast<QWidget *>(m_usrMember), static_cast<QWidget *>(m_usrBookKind),
          static_cast<QWidget *>(m_usrBookName), static_cast<QWidget *>(m_dtPicker),
          static_cast<QWidget *>(m_basket)}) {
        if (watched == chooser || chooser->isAncestorOf(qobject_cast<QWidget *>(watched)))
            return true;
    }
    return false;
}

bool frmBookSell::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow keys choose in a selector or step the date; moving the grid
    // as well would empty the very selector being chosen.
    if (choosesWithArrows(watched, event))
        return false;
    if (RecordForm::eventFilter(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress:
        return watched == m_quantity && txtFields_KeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        if (watched == m_amount)
            computeAmount();
        return false;
    case QEvent::FocusOut: {
        const auto *focus = static_cast<QFocusEvent *>(event);
        if (watched == m_quantity && !m_selling && leavesForGood(m_quantity, focus))
            checkQuantity(focus);
        else if (watched == m_usrMember->Combo1() && leavesForGood(m_usrMember, focus)) {
            lookUpTyped(m_usrMember);
            // A name that is not a member's leaves no rate and no amount.
            if (!m_usrMember->text().isEmpty() && m_usrMember->text() != m_lookedUpMember)
                forgetMember();
        } else if (watched == m_usrBookKind->Combo1() && leavesForGood(m_usrBookKind, focus))
            lookUpTyped(m_usrBookKind);
        else if (watched == m_usrBookName->Combo1() && leavesForGood(m_usrBookName, focus))
            lookUpTyped(m_usrBookName);
        return false;
    }
    default:
        return false;
    }
}

void frmBookSell::cmdSell_Click()
{
    followToday();
    if (!m_basket->isEmpty()) {
        sellBasket();
        return;
    }
    if (!CheckRequiredFields(this)) {
        m_usrMember->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!CheckTextCharacters(this))
        return;
    const std::optional<int> quantity = ParseQuantity(m_quantity->text());
    if (quantity == 0) {
        ShowMessage(QStringLiteral("卖0本书　本次交易失败！"), Desktop::Information);
        m_quantity->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!quantity) {
        ShowMessage(quantityRangeText(), Desktop::Information);
        m_quantity->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (TrimSpaces(m_usrBookName->text()).isEmpty()) {
        ShowMessage(QStringLiteral("书名为空　本次交易失败！"), Desktop::Information);
        m_usrBookName->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A quantity above the stock the screen knows is told before any question.
    if (stockIsOfTheBookShown() && *quantity > m_bookStock) {
        tellQuantity(quantityProblem(), quantityShown());
        return;
    }
    SaleEntry entry;
    entry.member = m_usrMember->text();
    entry.category = m_usrBookKind->text();
    entry.book = m_usrBookName->text();
    entry.quantity = *quantity;
    entry.date = m_dtPicker->date();
    entry.note = m_note->toPlainText();
    entry.user = Session().CurrentUserName;
    entry.shownAmount = Currency::parse(m_amount->text());
    if (!paymentIsReady(entry.shownAmount))
        return;
    BasketEntry basket;
    basket.member = entry.member;
    basket.lines = {{entry.category, entry.book, entry.quantity, entry.note, entry.shownAmount}};
    basket.payment = m_basket->payment(entry.shownAmount);
    basket.date = entry.date;
    basket.user = entry.user;
    // The payment is named once the clerk has chosen one; a sale paid in
    // cash, exactly, is asked about as it always was.
    const auto question = [this, entry](const QList<Currency> &amounts, Currency total) {
        QString text = SaleConfirmationText(entry, amounts.value(0), today());
        if (m_basket->paymentTouched())
            text += QStringLiteral("\r\n") + paymentQuestion(total);
        return text;
    };
    // The question names what the sale will record. With no amount shown (no
    // member chosen yet) the commit is asked first, which refuses what it
    // cannot sell and otherwise answers with the amount, to be confirmed then.
    const bool shown = entry.shownAmount.has_value();
    if (shown) {
        if (ShowMessage(question({*entry.shownAmount}, *entry.shownAmount),
                        Desktop::YesNo | Desktop::Question) != Desktop::Yes)
            return;
    } else {
        basket.lines[0].shownAmount = NoAmountShown;
    }
    recordSale(basket, question, shown);
}

void frmBookSell::sellBasket()
{
    // A book and quantity typed and not added yet join the basket first.
    const QString typed = TrimSpaces(m_quantity->text());
    if (!typed.isEmpty() && typed != u"0" && !cmdAdd_Click())
        return;
    if (m_usrMember->text().isEmpty()) {
        ShowMessage(QStringLiteral("必填项,不允许为空!"), Desktop::Information);
        m_usrMember->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!CheckTextCharacters(this))
        return;
    BasketEntry basket;
    basket.member = m_usrMember->text();
    basket.lines = m_basket->basketLines(m_note->toPlainText());
    basket.date = m_dtPicker->date();
    basket.user = Session().CurrentUserName;
    const std::optional<Currency> total = m_basket->total();
    if (!paymentIsReady(total))
        return;
    basket.payment = m_basket->payment(total);
    const auto question = [this, &basket](const QList<Currency> &amounts, Currency sum) {
        return BasketConfirmationText(basket, amounts, sum, today()) + QStringLiteral("\r\n") +
               paymentQuestion(sum);
    };
    if (total) {
        QList<Currency> amounts;
        for (const BasketLine &line : std::as_const(basket.lines))
            amounts << *line.shownAmount;
        if (ShowMessage(question(amounts, *total), Desktop::YesNo | Desktop::Question) !=
            Desktop::Yes)
            return;
    } else {
        for (BasketLine &line : basket.lines)
            line.shownAmount = NoAmountShown;
    }
    recordSale(basket, question, total.has_value());
}

bool frmBookSell::cmdAdd_Click()
{
    const QString kind = m_usrBookKind->text();
    const QString book = m_usrBookName->text();
    if (TrimSpaces(kind).isEmpty() || TrimSpaces(book).isEmpty()) {
        ShowMessage(QStringLiteral("请先选择要加入的书籍类别和书籍"), Desktop::Information);
        (TrimSpaces(kind).isEmpty() ? m_usrBookKind : m_usrBookName)
            ->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const std::optional<int> quantity = ParseQuantity(m_quantity->text());
    if (!quantity || *quantity == 0) {
        ShowMessage(quantity ? QStringLiteral("请先输入要加入的书籍数量") : quantityRangeText(),
                    Desktop::Information);
        m_quantity->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // A title typed in full is looked up as a choice would be; one that is
    // not in that category has been told.
    if (!stockIsOfTheBookShown()) {
        UsrBookName_Click();
        if (!stockIsOfTheBookShown())
            return false;
    }
    const int inBasket = m_basket->quantityOf(kind, book);
    if (*quantity + inBasket > m_bookStock) {
        tellQuantity(inBasket > 0 ? QStringLiteral("售书数量大于库存数(购物篮里已有 %1 本), "
                                                   "请购买对应书籍入库,请重新输入")
                                        .arg(inBasket)
                                  : quantityProblem(),
                     quantityShown());
        return false;
    }
    m_basket->add({kind, book, *quantity, m_unitPrice, m_bookStock});
    m_quantity->clear();
    m_usrBookName->setFocus(Qt::OtherFocusReason);
    return true;
}

std::optional<Currency> frmBookSell::due() const
{
    const std::optional<Currency> shown = Currency::parse(m_amount->text());
    if (m_basket->isEmpty())
        return shown;
    std::optional<Currency> total = m_basket->total();
    // A quantity typed and not added yet joins the basket at 售书.
    const std::optional<int> quantity = ParseQuantity(m_quantity->text());
    if (total && quantity && *quantity > 0 && shown)
        total = *total + *shown;
    return total;
}

bool frmBookSell::paymentIsReady(std::optional<Currency> due)
{
    if (!m_basket->isCash())
        return true;
    bool readable = false;
    const std::optional<Currency> given = m_basket->given(&readable);
    QString problem;
    if (!readable)
        problem = QStringLiteral("实收金额不是金额,请重新输入");
    else if (given && due && *given < *due)
        problem = QStringLiteral("实收金额 %1 元少于应收金额 %2 元,请重新输入")
                      .arg(given->toMoneyText(), due->toMoneyText());
    if (problem.isEmpty())
        return true;
    ShowMessage(problem, Desktop::Information);
    m_basket->txtGiven()->setFocus(Qt::OtherFocusReason);
    return false;
}

QString frmBookSell::paymentQuestion(Currency due) const
{
    const Payment payment = m_basket->payment(due);
    QString text = QStringLiteral("付款方式: ") + payment.kind;
    if (m_basket->isCash() && payment.given)
        text += QStringLiteral(", 实收 %1 元, 找零 %2 元")
                    .arg(payment.given->toMoneyText(), (*payment.given - due).toMoneyText());
    return text;
}

bool frmBookSell::recordSale(
    BasketEntry &basket, const std::function<QString(const QList<Currency> &, Currency)> &question,
    bool amountsShown)
{
    const bool inBasket = !m_basket->isEmpty();
    // Made before the first attempt: a basket the server may have kept when
    // the connection went at its commit is recorded offline with the same
    // identity, and the replay finds it there instead of selling it twice.
    if (basket.identity.isEmpty())
        basket.identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
    CounterLink &link = CounterLink::instance();
    BasketOutcome out;
    bool offline = false;
    for (;;) {
        // Offline the sale is checked against the local copy and kept in the
        // outbox, for the server.
        offline = database().isOnCopy();
        m_selling = true;
        if (offline) {
            out = link.sellOffline(basket);
        } else {
            // While another copy holds the file the connection waits a few
            // seconds in all, with the wait cursor, the windows repainting.
            // Off the window's thread: a slow disk keeps the screen painting,
            // and the clerk's input waits until the sale is written.
            if (!m_committer)
                m_committer = std::make_unique<CommitOffThread>(database());
            QString before;
            m_committer->run([&](clsCurrentDb &db) { out = CommitBasket(db, basket); },
                             [this, &before](bool slow) {
                                 QLabel *label = statusLabel();
                                 if (!label)
                                     return;
                                 if (slow)
                                     before = label->text();
                                 label->setText(slow ? QStringLiteral("正在保存这次交易:数据文件"
                                                                      "所在的磁盘很慢,请稍候…")
                                                     : before);
                             });
            // The server went away under the sale: the counter goes offline
            // and keeps the sale itself. (Offline: the counter went offline
            // while the commit waited, which then wrote nothing.) A failure
            // whose words do not say so (the first statement after a server
            // stopped hard) is looked into: the server answers, or not.
            if (out.status == BasketOutcome::Failed && HasCurrentDb() &&
                &database() == &CurrentDb() && link.isServerShop()) {
                const auto gone = [](const DbError &error) {
                    return CounterLink::isUnreachable(error) || error.kind == DbError::Uncertain ||
                           error.kind == DbError::Offline;
                };
                DbError why = out.error;
                if (!gone(why) && !database().isOnCopy())
                    why = link.lookAtServer();
                if (gone(why) && link.goOffline(why)) {
                    offline = true;
                    out = link.sellOffline(basket);
                }
            }
        }
        m_selling = false;
        if (out.status != BasketOutcome::AmountChanged)
            break;
        // A price or the rate changed since the amounts were shown: the clerk
        // sees the amounts that will be recorded and confirms again.
        QList<Currency> amounts;
        for (const BasketOutcome::Line &line : std::as_const(out.lines))
            amounts << line.amount;
        if (inBasket) {
            for (int i = 0; i < out.lines.size(); ++i)
                m_basket->setUnitPrice(i, out.lines[i].unitPrice);
            m_basket->setRate(out.rate);
        } else {
            m_amount->setText(amounts.value(0).toString());
        }
        // Cash without an amount typed pays the new total exactly.
        basket.payment = m_basket->payment(out.total);
        const QString text = question(amounts, out.total);
        if (ShowMessage(amountsShown ? out.message + QStringLiteral("\r\n") + text : text,
                        Desktop::YesNo | Desktop::Question) != Desktop::Yes)
            return false;
        for (int i = 0; i < basket.lines.size(); ++i)
            basket.lines[i].shownAmount = amounts.value(i);
        amountsShown = true;
    }

    switch (out.status) {
    case BasketOutcome::Recorded:
        break;
    case BasketOutcome::Refused:
        ShowMessage(out.message, Desktop::Information);
        if (inBasket && out.line >= 0)
            m_basket->selectLine(out.line);
        if (out.field == BasketOutcome::Member) {
            m_usrMember->setFocus(Qt::OtherFocusReason);
        } else if (out.field == BasketOutcome::Book) {
            (inBasket ? static_cast<QWidget *>(m_basket->lstBasket()) : m_usrBookName)
                ->setFocus(Qt::OtherFocusReason);
        } else if (out.field == BasketOutcome::Quantity) {
            (inBasket ? static_cast<QWidget *>(m_basket->lstBasket()) : m_quantity)
                ->setFocus(Qt::OtherFocusReason);
        } else if (out.field == BasketOutcome::Pay) {
            m_basket->txtGiven()->setFocus(Qt::OtherFocusReason);
        }
        return false;
    default:
        // Nothing was written; every entry stays for another press.
        ShowMessage(out.message, Desktop::Information);
        return false;
    }

    // The new sale joins the top of the grid without reading the list again
    // (with those other counters recorded meanwhile) and its last line becomes
    // the current row, so that 退货… takes it; that is no move of the
    // clerk's: the selectors keep their texts.
    DbError error;
    const bool shown = showNewSales(out.lines.last().saleId, &error);
    clearAfterSale();
    m_basket->clear();
    m_basket->clearPayment();
    afterSaleOn(basket.date);
    if (offline && statusLabel())
        statusLabel()->setText(statusLabel()->text() + OfflineSaleNote);
    emit saleRecorded(out.receiptId);
    // Recorded first, printed after: off the window's thread, told in the
    // status bar. A sale offline prints the copy's receipt, marked; one whose
    // receipt the copy could not keep (it is in the outbox) prints none.
    if (out.receiptId > 0)
        PrintRecordedReceipt(this, database(), out.receiptId,
                             offline ? basket.identity : QString());
    ShowMessage(QStringLiteral("交易成功！"), Desktop::Information);
    if (!shown)
        ShowMessage(QStringLiteral("这次交易已经保存,但销售列表没有更新:") + error.message,
                    Desktop::Information);
    return true;
}

void frmBookSell::readPayKinds()
{
    QList<PayKind> kinds;
    DbError error;
    if (!ReadPayKinds(database(), &kinds, &error)) {
        ShowMessage(QStringLiteral("无法读取付款方式:") + error.message, Desktop::Information);
        return;
    }
    m_basket->setPayKinds(kinds);
}

QList<QWidget *> frmBookSell::extraTabStops() const
{
    return {m_basket->lstBasket(), m_basket->cboPayKind(), m_basket->txtGiven(),
            m_basket->cmdRemove()};
}

void frmBookSell::clearAfterSale()
{
    m_note->clear();
    m_amount->clear();
    m_quantity->clear();
    setCaption(m_lblUser, QString());
    setCaption(m_lblBookPer, QString());
    setCaption(m_lblBookCount, QString());
}

void frmBookSell::afterSaleOn(const QDate &day)
{
    const bool today = day == this->today();
    if (!today) {
        m_pickerDay = this->today();
        m_dtPicker->setDate(m_pickerDay);
    }
    QLabel *label = statusLabel();
    if (!label)
        return;
    const QString date = day.toString(ShortDateFormat());
    label->setText(
        today ? QStringLiteral("上一笔销售的日期: %1(今天)").arg(date)
              : QStringLiteral("上一笔销售的日期: %1,不是今天;卖书时间已改回今天").arg(date));
}

QLabel *frmBookSell::statusLabel()
{
    auto *main = qobject_cast<QMainWindow *>(window());
    if (!main)
        return nullptr;
    if (!m_lblLastSale) {
        m_lblLastSale = new QLabel(main->statusBar());
        m_lblLastSale->setObjectName(QStringLiteral("lblLastSale"));
        main->statusBar()->addWidget(m_lblLastSale);
        main->statusBar()->show();
    }
    return m_lblLastSale;
}

void frmBookSell::cmdUserClose_Click()
{
    closeForm();
}

void frmBookSell::cmdReprint_Click()
{
    RecordSet *sales = adoPrimaryRS();
    if (!sales || sales->currentRow() < 0) {
        ShowMessage(QStringLiteral("请先在销售列表中选中要补打小票的那笔销售"),
                    Desktop::Information);
        return;
    }
    ReprintSaleReceipt(this, database(), sales->value(QStringLiteral("ID")).toLongLong());
}

void frmBookSell::cmdReturn_Click()
{
    if (!HasPermission(6))
        return;
    if (m_returnDialog) {
        m_returnDialog->raise();
        m_returnDialog->activateWindow();
        return;
    }
    RecordSet *sales = adoPrimaryRS();
    if (!sales || sales->currentRow() < 0) {
        ShowMessage(QStringLiteral("请先在销售列表中选中要退货的那笔销售"), Desktop::Information);
        return;
    }
    auto *dialog =
        new frmBookReturn(database(), sales->value(QStringLiteral("ID")).toLongLong(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!dialog->Form_Load()) {
        delete dialog;
        return;
    }
    m_returnDialog = dialog;
    // The grid marks the sale as soon as its return is recorded.
    connect(dialog, &frmBookReturn::returnRecorded, this, [this] {
        if (DbError error; !readNewReturns(&error))
            ShowMessage(QStringLiteral("销售列表没有更新:") + error.message, Desktop::Information);
    });
    dialog->open();
}
