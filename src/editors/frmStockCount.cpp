/*
 * Runs a stock count from one window: start it, record copies by typing, scanning or loading a
 * sheet, then apply or drop it. m_count holds the count going on, and its id of 0 means there is
 * none; showState enables the controls from that. Changes to the count go through write, which
 * puts a permission check and the work in one transaction, and a successful one is followed by
 * refresh, which reads the count and its variance report again. Typed and scanned copies meet in
 * takeCopies, which settles the book before anything is written.
 */
#include "frmStockCount.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "FormServices.h"
#include "Messages.h"
#include "NumberBox.h"
#include "RecordSet.h"
#include "RecordSetModel.h"
#include "ScanReader.h"
#include "Session.h"
#include "SheetFile.h"
#include "UserRights.h"
#include "clsCurrentDb.h"

#include <QBoxLayout>
#include <QDir>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The report's figures are expressions the schema does not type: they are
// numbers all the same, and stand right as the counted figures do.
class FiguresRight : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the alignment of columns from 3 on is answered here; the columns before them and
        // the other roles pass through to the source model.
        if (role == Qt::TextAlignmentRole && index.column() >= 3)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

frmStockCount::frmStockCount(clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_db(db)
{
    setObjectName(QStringLiteral("frmStockCount"));
    setWindowTitle(QStringLiteral("库存盘点"));
    m_lblCount = new QLabel(this);
    m_cmdStart = new QPushButton(QStringLiteral("开始盘点"), this);
    m_cmdLoad = new QPushButton(QStringLiteral("导入盘点表…"), this);
    m_cmdApply = new QPushButton(QStringLiteral("应用盘点"), this);
    m_cmdDrop = new QPushButton(QStringLiteral("放弃盘点"), this);
    m_txtBook = new QLineEdit(this);
    m_txtBook->setPlaceholderText(QStringLiteral("条码或书名"));
    m_txtQuantity = new QLineEdit(this);
    m_txtQuantity->setPlaceholderText(QStringLiteral("空:加 1 本"));
    MakeNumberBox(m_txtQuantity, NumberKind::Whole);
    m_cmdRecord = new QPushButton(QStringLiteral("记入"), this);
    m_grid = new QTableView(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model = new RecordSetModel(this);
    // The grid shows the proxy, while record sets are still given to m_model beneath it.
    auto *figures = new FiguresRight(this);
    figures->setSourceModel(m_model);
    m_grid->setModel(figures);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_cmdStart, m_cmdLoad, m_cmdApply, m_cmdDrop})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *entry = new QHBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("书籍:"), this));
    entry->addWidget(m_txtBook, 3);
    entry->addWidget(new QLabel(QStringLiteral("盘点数量:"), this));
    entry->addWidget(m_txtQuantity, 1);
    entry->addWidget(m_cmdRecord);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCount);
    layout->addLayout(buttons);
    layout->addLayout(entry);
    layout->addWidget(m_grid, 1);

    connect(m_cmdStart, &QPushButton::clicked, this, &frmStockCount::cmdStart_Click);
    connect(m_cmdLoad, &QPushButton::clicked, this, &frmStockCount::cmdLoad_Click);
    connect(m_cmdApply, &QPushButton::clicked, this, &frmStockCount::cmdApply_Click);
    connect(m_cmdDrop, &QPushButton::clicked, this, &frmStockCount::cmdDrop_Click);
    connect(m_cmdRecord, &QPushButton::clicked, this, &frmStockCount::cmdRecord_Click);
    connect(m_txtBook, &QLineEdit::returnPressed, this, &frmStockCount::cmdRecord_Click);
    connect(m_txtQuantity, &QLineEdit::returnPressed, this, &frmStockCount::cmdRecord_Click);
    m_scan = new ScanReader(this);
    connect(m_scan, &ScanReader::scanned, this, &frmStockCount::takeScan);
}

frmStockCount::~frmStockCount()
{
    // m_report is destroyed as soon as this body ends, but m_model is a child object and lives
    // until the QWidget base is destroyed. Detaching it here keeps it from holding a pointer to a
    // deleted record set in between.
    m_model->setRecordSet(nullptr);
}

void frmStockCount::Form_Load()
{
    refresh();
    StampCaptions();
    FitToMainWindow(this);
    WhenActivatedAgain(this, [this] { refresh(); });
}

clsCurrentDb &frmStockCount::db()
{
    return m_db ? *m_db : CurrentDb();
}

void frmStockCount::refresh()
{
    DbConnection *connection = db().connection();
    DbError error;
    // The model holds a bare pointer to the report, so it has to let go before reset deletes the
    // record set.
    m_model->setRecordSet(nullptr);
    m_report.reset();
    // A missing connection stops the test before current is called; the reason is then in
    // db().lastError(), as error has not been filled.
    if (!connection || !StockCount::current(*connection, &m_count, &error)) {
        ShowMessage(connection ? error.message : db().lastError().message, Desktop::Information);
        showState();
        return;
    }
    if (m_count.id) {
        // The count's id is given twice, as the query's two parameter values.
        m_report = RecordSet::open(*connection, StockCount::varianceQuery(),
                                   {m_count.id, m_count.id}, &error);
        if (!m_report)
            ShowMessage(error.message, Desktop::Information);
        // If the open failed, m_report is null and the grid stays without a report, though the
        // count itself is still shown as going.
        m_model->setRecordSet(m_report.get());
        m_grid->setColumnHidden(0, true);
        m_grid->resizeColumnsToContents();
    }
    showState();
}

void frmStockCount::showState()
{
    const bool going = m_count.id != 0;
    // Following the formula in this text: 10 copies at the start and a movement of -3 make a book
    // stock of 7; counting 6 on the shelf gives a difference of 6 - 7 = -1.
    m_lblCount->setText(
        going ? QStringLiteral("盘点 %1:%2 开始(%3)。开始时库存 + 期间变动 = 盘点时的账面库存;"
                               "差异 = 盘点数量 - 盘点时的账面库存。")
                    .arg(m_count.id)
                    .arg(m_count.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                         m_count.user)
              : QStringLiteral("没有进行中的盘点。"));
    // Starting and the other controls exclude each other: a new count can be started only when
    // none is going on, and the rest work only on one that is.
    m_cmdStart->setEnabled(!going);
    for (QWidget *w : std::initializer_list<QWidget *>{m_cmdLoad, m_cmdApply, m_cmdDrop,
                                                       m_cmdRecord, m_txtBook, m_txtQuantity})
        w->setEnabled(going);
}

bool frmStockCount::write(const std::function<bool(DbConnection &, DbError *)> &work)
{
    // The counting is the server's: offline nothing is started or recorded.
    if (WaitsForServer())
        return false;
    DbConnection *connection = db().connection();
    if (!connection) {
        ShowMessage(db().lastError().message, Desktop::Information);
        return false;
    }
    DbError error;
    const LoggedInUser who = CurrentLoggedInUser();
    if (connection->transaction(
            [&](DbError *err) {
                // The permission is checked inside the transaction and ahead of the work; && keeps
                // work from running when it is refused, and err then carries the refusal to the
                // message below.
                return RequirePermission(*connection, who, 100, err) && work(*connection, err);
            },
            &error))
        return true;
    ShowMessage(error.message, Desktop::Information);
    return false;
}

void frmStockCount::cmdStart_Click()
{
    // Filled by start but not used afterwards: refresh reads the count back from the database.
    StockCount::Count made;
    if (write([&](DbConnection &c, DbError *e) {
            return StockCount::start(c, Session().CurrentUserName, &made, e);
        }))
        refresh();
}

qint64 frmStockCount::chooseBook(const QString &text)
{
    QList<StockCount::Book> books;
    DbError error;
    // The connection is dereferenced without a test, so callers must have checked it, as
    // takeCopies does.
    if (!StockCount::findBooks(*db().connection(), text, &books, &error)) {
        ShowMessage(error.message, Desktop::Information);
        return 0;
    }
    if (books.isEmpty()) {
        ShowMessage(QStringLiteral("库里没有条码或书名是“%1”的书籍。").arg(text.trimmed()),
                    Desktop::Information);
        return 0;
    }
    if (books.size() == 1)
        return books[0].id;
    QStringList items;
    // One item for each book in the same order, so that the chosen index can be used on books. The
    // ID tells apart books with the same category and title.
    for (const StockCount::Book &b : std::as_const(books))
        items << QStringLiteral("%1 / %2 (ID %3)").arg(b.category, b.title).arg(b.id);
    const int chosen = Desktop::instance().chooseItem(
        QStringLiteral("“%1”是哪一本书?").arg(text.trimmed()), QStringLiteral("库存盘点"), items);
    // An index outside the list, such as a negative one, counts as no choice and gives 0.
    return chosen >= 0 && chosen < books.size() ? books[chosen].id : 0;
}

void frmStockCount::takeCopies(const QString &text, qint64 quantity, bool add)
{
    // Needed although the boxes are disabled without a count: scans come through ScanReader's
    // signal and not through those controls.
    if (!m_count.id || !db().connection())
        return;
    // The question about several matches is asked before write opens its transaction, so no
    // transaction stays open while a person decides.
    const qint64 book = chooseBook(text);
    if (!book)
        return;
    if (write([&](DbConnection &c, DbError *e) {
            return StockCount::record(c, m_count.id, book, quantity, add, Session().CurrentUserName,
                                      nullptr, e);
        })) {
        // The boxes are emptied only after a successful write; after a failure the typed text
        // remains for another try. The focus returns to the book box for the next entry.
        m_txtBook->clear();
        m_txtQuantity->clear();
        refresh();
        m_txtBook->setFocus();
    }
}

void frmStockCount::cmdRecord_Click()
{
    if (m_txtBook->text().trimmed().isEmpty()) {
        m_txtBook->setFocus();
        return;
    }
    // An empty figure counts one more copy, as a scan does; a figure typed
    // is the copies on the shelf.
    const QString typed = m_txtQuantity->text().trimmed();
    // Stays true for an empty box, which is never converted. toLongLong sets it to false for text
    // such as "3.5" or a number too large for 64 bits.
    bool whole = true;
    const qint64 quantity = typed.isEmpty() ? 1 : typed.toLongLong(&whole);
    if (!whole || quantity < 0) {
        ShowMessage(QStringLiteral("盘点数量必须是 0 或更大的整数。"), Desktop::Information);
        m_txtQuantity->setFocus();
        return;
    }
    // An empty box and a typed "1" both give a quantity of 1; only the last argument tells them
    // apart. Empty adds one copy, "1" records one as the figure, and "0" is accepted as none on
    // the shelf.
    takeCopies(m_txtBook->text(), quantity, typed.isEmpty());
}

void frmStockCount::takeScan(const QString &code)
{
    // The quantity box is not read for a scan, whatever is typed there.
    takeCopies(code, 1, true);
}

void frmStockCount::cmdLoad_Click()
{
    if (!m_count.id)
        return;
    const QString path = Desktop::instance().chooseFile(
        Desktop::OpenFile, QStringLiteral("导入盘点表"), QDir::homePath(),
        QStringLiteral("盘点表 (*.csv *.xlsx);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString why;
    std::unique_ptr<SheetReader> reader = OpenSheetFile(path, &why);
    if (!reader) {
        ShowMessage(why, Desktop::Information);
        return;
    }
    int loaded = 0;
    QStringList refusals;
    const bool ok = write([&](DbConnection &c, DbError *e) {
        return StockCount::load(c, m_count.id, *reader, Session().CurrentUserName, &loaded,
                                &refusals, e);
    });
    // write has already shown its own message by now; this adds the refusals one to a line, at
    // most the first 20, so 35 refusals show 20 lines.
    if (!ok && !refusals.isEmpty()) {
        ShowMessage(refusals.mid(0, 20).join(QStringLiteral("\r\n")), Desktop::Information);
        return;
    }
    if (ok) {
        refresh();
        ShowMessage(QStringLiteral("已读入 %1 本书的盘点数量。").arg(loaded), Desktop::Information);
    }
}

void frmStockCount::cmdApply_Click()
{
    if (!m_count.id)
        return;
    // DefaultButton2 makes No the preset answer, so a stray Enter does not adjust the stock.
    if (ShowMessage(
            QStringLiteral("应用盘点 %1?每本有差异的书的库存会按差异调整。").arg(m_count.id),
            Desktop::YesNo | Desktop::Question | Desktop::DefaultButton2) != Desktop::Yes)
        return;
    int adjusted = 0;
    // Copied because refresh reads m_count again before the closing message names the count that
    // was applied.
    const qint64 id = m_count.id;
    if (write([&](DbConnection &c, DbError *e) {
            return StockCount::apply(c, id, Session().CurrentUserName, &adjusted, e);
        })) {
        refresh();
        ShowMessage(QStringLiteral("盘点 %1 已应用,调整了 %2 本书的库存。").arg(id).arg(adjusted),
                    Desktop::Information);
    }
}

void frmStockCount::cmdDrop_Click()
{
    if (!m_count.id)
        return;
    // Any answer but Yes leaves the count going on.
    if (ShowMessage(QStringLiteral("放弃盘点 %1?库存不会改变。").arg(m_count.id),
                    Desktop::YesNo | Desktop::Question | Desktop::DefaultButton2) != Desktop::Yes)
        return;
    const qint64 id = m_count.id;
    if (write([&](DbConnection &c, DbError *e) {
            return StockCount::drop(c, id, Session().CurrentUserName, e);
        }))
        refresh();
}
