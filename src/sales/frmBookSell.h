#pragma once

#include "CommitOffThread.h"
#include "Currency.h"
#include "RecordForm.h"
#include "frmBookReturn.h"

#include <QDate>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BasketList;
class QDateEdit;
class QFocusEvent;
struct BasketEntry;
struct BasketOutcome;

class QLineEdit;
class QPlainTextEdit;
class ReturnMarks;
class usrCombo;

// The sale screen: a clerk sells a quantity of one book to one member at the
// rate of the member's level, or several books at once: 加入 puts the book and
// quantity shown into the basket, and 售书 then records the whole basket. A
// record form over tblBookSell: the grid lists the recorded sales, newest
// first, the boxes stand for the columns of a new sale and follow no row, and
// cmdSell_Click records the sale, with its payment, through CommitBasket.
//
// What the form remembers between look-ups: MemberRate, BookStock and
// UnitPrice, from the member and the book last chosen (or typed in full).
class frmBookSell : public RecordForm
{
    Q_OBJECT

public:
    explicit frmBookSell(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmBookSell() override;

    usrCombo *usrMember() const { return m_usrMember; }
    usrCombo *usrBookKind() const { return m_usrBookKind; }
    usrCombo *UsrBookName() const { return m_usrBookName; }
    QDateEdit *DTPicker1() const { return m_dtPicker; }
    QLabel *lblUser() const { return m_lblUser; }
    QLabel *lblBookPer() const { return m_lblBookPer; }
    QLabel *lblBookCount() const { return m_lblBookCount; }
    QLabel *Label1() const { return m_label1; }
    QPushButton *cmdSell() const { return m_cmdSell; }
    QPushButton *cmdUserClose() const { return m_cmdUserClose; }
    QPushButton *cmdReturn() const { return m_cmdReturn; }
    QPushButton *cmdAdd() const { return m_cmdAdd; }
    // The basket and the payment.
    BasketList *basket() const { return m_basket; }
    QPushButton *cmdReprint() const { return m_cmdReprint; }
    // The return dialog opened by cmdReturn, while it is open.
    frmBookReturn *returnDialog() const { return m_returnDialog; }
    QLineEdit *quantityBox() const { return m_quantity; }
    QLineEdit *amountBox() const { return m_amount; }
    QPlainTextEdit *noteBox() const { return m_note; }
    // In the main window's status bar after a sale: the day it was recorded on.
    QLabel *lblLastSale() const { return m_lblLastSale; }

    // The day the screen takes for today; tests set another one.
    void setToday(const QDate &today) { m_today = today; }

    // The mark of the grid's row for what its returns took back: empty when
    // nothing came back, else "已退 1", "已全部退回" or "已作废". The grid
    // shows it beside the quantity, and a row with nothing left in grey.
    QString returnMark(int row) const;
    bool isTakenBackWhole(int row) const;

    Currency MemberRate() const { return m_memberRate; }
    qint32 BookStock() const { return m_bookStock; }
    Currency UnitPrice() const { return m_unitPrice; }

    void RefreshLookupLists();
    void CopyFieldsToSelectors();

    void usrMember_Click();
    void usrMember_NoDataOpenForm();
    void usrBookKind_Click();
    void usrBookKind_NoDataOpenForm();
    void UsrBookName_Click();
    void UsrBookName_NoDataOpenForm();
    void cmdSell_Click();
    // Puts the book and quantity the boxes show into the basket, checked as a
    // sale of them is; false, with the reason told, when they cannot go in.
    bool cmdAdd_Click();
    void cmdUserClose_Click();
    // Opens the return dialog for the sale line of the grid's current row,
    // for a user with permission 6 (报废操作).
    void cmdReturn_Click();
    // 补打小票: prints again the receipt of the grid's current sale line.
    void cmdReprint_Click();

signals:
    // A sale was recorded, with the number of its receipt.
    void saleRecorded(qint64 receiptId);

protected:
    void afterOpen() override;
    void onActivate() override;
    void closeEvent(QCloseEvent *event) override;
    void adoPrimaryRS_MoveComplete() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<QWidget *> extraTabStops() const override;

private:
    // An arrow or page key in a selector or the date picker: theirs alone.
    bool choosesWithArrows(QObject *watched, QEvent *event) const;
    // The key press of the quantity box: true when the key is discarded.
    bool txtFields_KeyPress(QKeyEvent *key);
    // Leaving the quantity box: an empty box holds 0; a quantity that is no
    // quantity or above the stock is told, and the focus goes back into it.
    void checkQuantity(const QFocusEvent *leaving);
    QString quantityProblem() const;
    // The quantity with the book it is held against, as the boxes show them.
    QString quantityShown() const;
    void tellQuantity(const QString &problem, const QString &told);
    // No member priced: no rate, no level label, no amount.
    void forgetMember();
    // BookStock is the stock of the book the selectors show: the quantity is
    // held against it only then.
    bool stockIsOfTheBookShown() const;
    // Writes quantity × round4(UnitPrice × MemberRate) for the quantity as
    // the box holds it now; a text that is no quantity empties the amount.
    void computeAmount();
    // A member, category or book typed in full counts as chosen once the focus leaves it.
    void lookUpTyped(usrCombo *selector);
    void clearAfterSale();
    // 售书 with books in the basket: the book in the boxes joins it first.
    void sellBasket();
    // What the sale must be paid: the basket's total, or the amount shown.
    std::optional<Currency> due() const;
    // A cash amount typed that is no amount or does not cover due is told.
    bool paymentIsReady(std::optional<Currency> due);
    // The payment line of the question before a sale.
    QString paymentQuestion(Currency due) const;
    // Commits basket, asking again while prices changed (question(amounts,
    // total) gives the text), and shows the outcome. True when it was recorded.
    bool recordSale(BasketEntry &basket,
                    const std::function<QString(const QList<Currency> &, Currency)> &question,
                    bool amountsShown);
    void readPayKinds();
    // The database switched between the server and the counter's local
    // copy: the grid reads the sales of the one it is on now.
    void followDatabase();
    // Sales recorded meanwhile, here or by other counters, join the top of
    // the grid: only those with an ID above the last one the grid holds, so
    // the cost does not grow with the sales of years. The sale current (just
    // recorded here) becomes the current row, without counting as a move:
    // the selectors keep their texts. False, with the reason, when the grid
    // is not up to date.
    bool showNewSales(qint64 current, DbError *error);
    // Reads the returns recorded since the last read (by ID) for the marks of
    // the grid, and shows them; false, with the reason, when they cannot be read.
    bool readNewReturns(DbError *error);
    // After a sale dated day: the status bar says so, and a day other than
    // today goes back to today in the picker, so that the next sale is not
    // dated that day too without a word.
    void afterSaleOn(const QDate &day);
    // The screen's line in the main window's status bar (null without one).
    QLabel *statusLabel();
    QDate today() const;
    // The picker still on the day the screen set it to follows a new day, so a
    // screen left open overnight sells on the day of the sale; a date the
    // clerk set stays.
    void followToday();

    usrCombo *m_usrMember = nullptr;
    usrCombo *m_usrBookKind = nullptr;
    usrCombo *m_usrBookName = nullptr;
    QDateEdit *m_dtPicker = nullptr;
    QLabel *m_label1 = nullptr;
    QLabel *m_lblUser = nullptr;
    QLabel *m_lblBookPer = nullptr;
    QLabel *m_lblBookCount = nullptr;
    QLineEdit *m_quantity = nullptr;
    QLineEdit *m_amount = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_cmdSell = nullptr;
    QPushButton *m_cmdUserClose = nullptr;
    QPushButton *m_cmdReturn = nullptr;
    QPushButton *m_cmdAdd = nullptr;
    BasketList *m_basket = nullptr;
    QPushButton *m_cmdReprint = nullptr;
    QPointer<frmBookReturn> m_returnDialog;
    QPointer<QLabel> m_lblLastSale;
    std::unique_ptr<CommitOffThread> m_committer;

    Currency m_memberRate;
    bool m_hasRate = false; // a member has been priced
    QString m_toldQuantity; // the quantity (see quantityShown) last told as wrong
    // As wide as the stock column: the stock-in takes any stock it holds.
    qint32 m_bookStock = 0;
    // The category and book BookStock was read for.
    QString m_stockKind;
    QString m_stockBook;
    Currency m_unitPrice;
    // The texts the last look-ups ran for: a typed text that differs runs them again.
    QString m_lookedUpMember;
    QString m_lookedUpKind;
    QString m_lookedUpBook;
    bool m_selling = false;
    bool m_onCopy = false;          // the grid's sales are the local copy's
    bool m_keepSelectors = false;   // a move that is no change of the clerk's
    qint64 m_lastSaleId = 0;        // the highest sale ID in the grid
    ReturnMarks *m_marks = nullptr; // the grid's marks of what came back
    QDate m_today;
    QDate m_pickerDay; // the day the screen itself put into the picker
};
