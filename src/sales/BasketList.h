#pragma once

#include "Currency.h"
#include "Receipt.h"
#include "SaleCommit.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The basket of the sale screen: the books added for the sale under way, one
// line each (book, quantity, unit price, rate, amount) with their total, and
// how the member pays: the kind, and for a cash kind the amount handed over
// and the change. A line's quantity is changed in its cell, up to the stock
// the book had when it was added; 移除 or Delete takes the line out.
class BasketList : public QWidget
{
    Q_OBJECT

public:
    explicit BasketList(QWidget *parent = nullptr);

    QTreeWidget *lstBasket() const { return m_list; }
    QLabel *lblTotal() const { return m_total; }
    QComboBox *cboPayKind() const { return m_payKind; }
    QLineEdit *txtGiven() const { return m_given; }
    QLabel *lblChange() const { return m_change; }
    QPushButton *cmdRemove() const { return m_remove; }

    struct Line
    {
        QString category;
        QString book;
        int quantity = 0;
        Currency unitPrice;
        qint32 stock = 0; // the book's stock when it was added
    };

    bool isEmpty() const { return m_lines.isEmpty(); }
    int lineCount() const { return int(m_lines.size()); }
    const Line &line(int index) const { return m_lines[index]; }
    // The quantity of the book already in the basket.
    int quantityOf(const QString &category, const QString &book) const;
    // Adds the quantity of a book: to its line when it has one, else as a new
    // line at the end. The line becomes the current one.
    void add(const Line &line);
    void clear();
    // The unit price a line was found at by the commit, when it changed.
    void setUnitPrice(int index, Currency price);
    void selectLine(int index);

    // The member's rate prices every line; none: no amounts yet.
    void setRate(std::optional<Currency> rate);
    // Each line as the commit takes it, with the amount shown; the note goes
    // with every line.
    QList<BasketLine> basketLines(const QString &note) const;
    // The basket's total; nullopt while there is no rate.
    std::optional<Currency> total() const;

    // The kinds the shop takes, the one chosen kept when it is still there.
    void setPayKinds(const QList<PayKind> &kinds);
    // What the sale must be paid: the basket's total, or for a sale that is
    // not in the basket the amount shown; the change follows from it.
    void setDue(std::optional<Currency> due);
    bool isCash() const;
    // The amount handed over as typed; nullopt when the box is empty, and
    // *readable false when its text is no amount.
    std::optional<Currency> given(bool *readable) const;
    // The payment for a sale of due: a cash kind without an amount typed is
    // paid exactly.
    Payment payment(std::optional<Currency> due) const;
    // Whether the clerk chose a kind other than the first or typed an amount.
    bool paymentTouched() const;
    void clearPayment();

signals:
    // The lines or their quantities changed.
    void linesChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLines();
    void showChange();
    void removeCurrentLine();
    std::optional<Currency> amountOf(const Line &line) const;

    QTreeWidget *m_list = nullptr;
    QLabel *m_total = nullptr;
    QComboBox *m_payKind = nullptr;
    QLineEdit *m_given = nullptr;
    QLabel *m_change = nullptr;
    QPushButton *m_remove = nullptr;

    QList<Line> m_lines;
    QList<PayKind> m_kinds;
    std::optional<Currency> m_rate;
    std::optional<Currency> m_due;
    bool m_showing = false; // the list is being refilled: no edits to take
};
