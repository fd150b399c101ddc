#pragma once

#include "Outbox.h"

#include <QWidget>

class clsCurrentDb;
class QLabel;
class QPushButton;
class QTreeWidget;

// 未接受的离线销售 (administrators): the baskets this counter sold while the
// server was away that the server refused when they were sent (a book or a
// member deleted there meanwhile), kept aside in the counter's outbox. Each
// shows when it was sold, by which clerk, to which member, its lines with the
// copies and the amounts charged, the payment and the server's reason.
//
// 重新发送 sends the chosen basket again once the administrator has put right
// what it lacked, recorded once by its identity (ResendSetAside); 作废 gives it
// up after a confirmation that names the amount, writing its whole content to
// the trail of changes on the server first (GiveUpSetAside). Both check the
// administrator's right again and wait for the server while the counter is
// offline. The list follows the counter's outbox (CounterLink::stateChanged).
class frmSetAsideSales : public QWidget
{
    Q_OBJECT

public:
    // outboxPath: the counter's outbox (CounterLink::outboxPath() when empty).
    explicit frmSetAsideSales(clsCurrentDb *db = nullptr, const QString &outboxPath = QString(),
                              QWidget *parent = nullptr);
    ~frmSetAsideSales() override;
    void Form_Load();

    QTreeWidget *lvw() const { return m_list; }
    QLabel *lblTotals() const { return m_totals; }
    QPushButton *cmdResend() const { return m_cmdResend; }
    QPushButton *cmdVoid() const { return m_cmdVoid; }
    // The baskets listed, in the order they were sold.
    const QList<Outbox::Item> &items() const { return m_items; }

    void cmdResend_Click();
    void cmdVoid_Click();
    // Reads the set-aside baskets again, keeping the one chosen.
    void refresh();

private:
    clsCurrentDb &database();
    // The outbox, opened on first use; null after telling why it cannot be.
    Outbox *outbox();
    // The basket chosen in the list; false (after telling so) when none.
    bool chosen(Outbox::Item *chosen);
    // What an administrator's action needs: the right, checked again, and
    // the server.
    bool mayAct();
    // The outbox changed: the list and the counter's counts follow.
    void changed();

    clsCurrentDb *m_db = nullptr;
    QString m_outboxPath;
    std::unique_ptr<Outbox> m_outbox;
    QList<Outbox::Item> m_items;
    QTreeWidget *m_list = nullptr;
    QLabel *m_totals = nullptr;
    QPushButton *m_cmdResend = nullptr;
    QPushButton *m_cmdVoid = nullptr;
};
