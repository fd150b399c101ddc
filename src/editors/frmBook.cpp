/*
 * Runs the stock-in screen for books: the bound fields of tblBook, and beside them barcodes, a
 * reorder level and labels, which live outside that table. A code typed or scanned goes through
 * takeCode(), which either fills the code box of the book being written or looks for the book that
 * has it. On Update, startOfUpdate() turns the box into m_pending, a row change hook writes that
 * in the transaction of the book's row, and endOfUpdate() writes it separately when the row itself
 * had no change. m_inStoreAsked carries a request for an in-store code until then, and m_editingId
 * tells the hook which row the code belongs to.
 */
#include "frmBook.h"

#include "BarcodeLabel.h"
#include "BookCode.h"
#include "BookCodes.h"
#include "Currency.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "LookupField.h"
#include "Messages.h"
#include "NameFold.h"
#include "NumberBox.h"
#include "Permission.h"
#include "RecordSet.h"
#include "ReorderLevelField.h"
#include "ScanReader.h"
#include "Session.h"
#include "StockLedger.h"
#include "Twips.h"
#include "UserRights.h"
#include "clsCurrentDb.h"
#include "frmBookKind.h"
#include "usrCombo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// 基本信息新增,修改: giving a book a code is a change of the book.
constexpr short EditPermission = 2;

} // namespace

// One book per category and title. A file's index tells them apart for A-Z
// only, a server's for every letter: the rows to save are checked with the
// program's fold on both.
bool frmBook::checkBeforeSave(DbConnection &connection, DbError *error)
{
    RecordSet *rs = adoPrimaryRS();
    const int id = rs->fieldIndex(QStringLiteral("ID"));
    const int kind = rs->fieldIndex(QStringLiteral("书籍类别"));
    const int title = rs->fieldIndex(QStringLiteral("书籍名称"));
    // All rows of the set are handed over, edited or not, with the two name parts in the order of
    // the columns passed below. The pair is what must differ: the same title may stand in two
    // categories.
    QList<NamedRow> rows;
    rows.reserve(rs->recordCount());
    for (int row = 0; row < rs->recordCount(); ++row)
        rows.append({rs->valueAt(row, id).toLongLong(),
                     {rs->valueAt(row, kind).toString(), rs->valueAt(row, title).toString()}});
    return CheckNamesApart(connection, QStringLiteral("tblBook"),
                           {QStringLiteral("书籍类别"), QStringLiteral("书籍名称")}, rows, error);
}

// The order of the add calls is the Tab order, so a control moved here moves for the keyboard too.
// Places and sizes are in twips.
frmBook::frmBook(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("书籍入库"),
                       QStringLiteral("select ID,备注,书籍类别,书籍名称,书籍数量,书籍单价 from "
                                      "tblBook Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    addLabel(2, QStringLiteral("*书籍类别:"), 120, 450);
    m_usrBookKind =
        addReferenceField(2, QStringLiteral("书籍类别"),
                          {QStringLiteral("tblBookKind"), QStringLiteral("书籍类别名称")},
                          {1440, 405, 2880, 300}, true, SelectorField::Copy::AtEveryChoice);
    m_usrBookKind->setObjectName(QStringLiteral("usrBookKind"));
    m_command1 = addButton("Command1", QStringLiteral("新增"), {4440, 405, 735, 300});
    addLabel(3, QStringLiteral("*书籍名称:"), 120, 810);
    m_title = addTextField(3, QStringLiteral("书籍名称"), {1440, 765, 3735, 300}, true);
    addLabel(4, QStringLiteral("*书籍数量:"), 120, 1170);
    m_quantity = addTextField(4, QStringLiteral("书籍数量"), {1440, 1125, 1095, 300}, true);
    MakeNumberBox(m_quantity, NumberKind::Whole);
    addLabel(5, QStringLiteral("*售书单价:"), 2760, 1170);
    m_price = addTextField(5, QStringLiteral("书籍单价"), {4080, 1125, 1095, 300}, true);
    MakeNumberBox(m_price, NumberKind::Money);
    addLabel(6, QStringLiteral("ISBN/条码:"), 120, 1530);
    // Built by hand instead of with addTextField, because a code is no column of tblBook: a move
    // does not fill this box, and the form's own code has to clear it.
    m_txtIsbn = new QLineEdit(this);
    m_txtIsbn->setObjectName(QStringLiteral("txtIsbn"));
    m_txtIsbn->setGeometry(TwipsRect(1440, 1485, 2280, 300));
    m_txtIsbn->setMaxLength(64);
    // Tab follows the field order, which a control made outside the add functions has to join
    // itself.
    addToFieldOrder(m_txtIsbn);
    m_cmdInStoreCode =
        addButton("cmdInStoreCode", QStringLiteral("生成店内码"), {3840, 1485, 1335, 300});
    m_lblCodes = new QLabel(this);
    m_lblCodes->setObjectName(QStringLiteral("lblCodes"));
    m_lblCodes->setGeometry(TwipsRect(120, 1890, 5055, 285));
    addLabel(1, QStringLiteral("备注:"), 5520, 165);
    addMemoField(1, QStringLiteral("备注"), {5520, 405, 3000, 1380});
    addLabel(7, QStringLiteral("预警数量:"), 7140, 1935);
    // This box is not bound to a column either; m_levelField fills it, marks the row pending and
    // writes the level.
    m_level = new QLineEdit(this);
    m_level->setObjectName(QStringLiteral("txtReorderLevel"));
    m_level->setGeometry(TwipsRect(8100, 1890, 900, 300));
    MakeNumberBox(m_level, NumberKind::Whole);
    addToFieldOrder(m_level);
    m_levelField = new ReorderLevelField(ReorderLevelField::Of::Book, m_level, this);
    m_cmdLabels = addButton("cmdLabels", QStringLiteral("打印标签…"), {5520, 1890, 1500, 375});
    // The grid starts below the lowest control, the label button, which ends at 1890 + 375 = 2265.
    // It runs to 2400 + 3975 = 6375 of the 6975 design height.
    setGridPlace(2400, 3975);
    setDesignSize(9150, 6975);
    // The required check visits these from first to last, so with several boxes empty the price
    // comes first, although Tab reaches the category first.
    setCheckOrder({m_price, m_quantity, m_title, m_usrBookKind});

    connect(m_usrBookKind, &usrCombo::NoDataOpenForm, this, &frmBook::usrBookKind_NoDataOpenForm);
    connect(m_command1, &QPushButton::clicked, this, &frmBook::Command1_Click);
    connect(m_txtIsbn, &QLineEdit::returnPressed, this, [this] { takeCode(m_txtIsbn->text()); });
    // Typing a code takes back the in-store code asked for.
    connect(m_txtIsbn, &QLineEdit::textEdited, this, [this] {
        // textEdited comes only from the person's typing, not from setText, so takeCode() has to
        // drop the request itself when it fills the box.
        m_inStoreAsked = false;
        m_txtIsbn->setPlaceholderText(QString());
    });
    connect(m_cmdInStoreCode, &QPushButton::clicked, this, &frmBook::cmdInStoreCode_Click);
    connect(m_cmdLabels, &QPushButton::clicked, this, &frmBook::cmdLabels_Click);
    // A scanned code, wherever the focus is, as if typed into the code box.
    connect(new ScanReader(this), &ScanReader::scanned, this, &frmBook::takeCode);
}

void frmBook::afterBind()
{
    // The record set has to be open by now, since the level field and both hooks below attach to
    // it.
    m_levelField->attach(adoPrimaryRS(), &database());
    // The codes go with the book's row: written in the same transaction as
    // the row Update saves, and deleted with it.
    adoPrimaryRS()->addRowChangeHook(
        [this](DbConnection &connection, const RowChange &change, DbError *error) {
            // Answered before the pending code is looked at, so deleting a book neither uses up
            // nor writes a code waiting for another one.
            if (change.kind == RowChange::Delete)
                return connection.exec(QStringLiteral("DELETE FROM tblBookCode WHERE 书籍ID = ?"),
                                       {change.key}, error);
            const bool pending = m_pending.inStore || !m_pending.code.isEmpty();
            // One save may write several rows, and the code belongs to just one. While book 7 is
            // edited, a change of book 9 passes through here untouched; a new book is known by the
            // insert itself, as it had no ID to remember.
            const bool thisBook = change.kind == RowChange::Insert
                                      ? IsAdding()
                                      : IsEditing() && change.key == m_editingId;
            if (!pending || !thisBook)
                return true;
            return writePendingCode(connection, change.key, error);
        });
    // Every saved change of a book's quantity, and a deleted book's stock, is
    // a movement in the stock ledger, written in the save's transaction.
    adoPrimaryRS()->addRowChangeHook([](DbConnection &connection, const RowChange &row,
                                        DbError *error) {
        return StockLedger::RecordEditedStock(connection, row, Session().CurrentUserName, error);
    });
}

// Shared by the hook and endOfUpdate(). A request for an in-store code wins over a typed one, and
// written tells endOfUpdate() whether the hook has already done the work.
bool frmBook::writePendingCode(DbConnection &connection, qint64 bookId, DbError *error)
{
    const bool ok = m_pending.inStore ? GiveInStoreCode(connection, bookId, nullptr, error)
                                      : AddBookCode(connection, bookId, m_pending.code,
                                                    m_pending.unchecked, error);
    m_pending.written = ok;
    return ok;
}

// Resets request, code, mark and written together; anything left over would go to the next book
// saved.
void frmBook::clearPendingCode()
{
    m_pending = PendingCode();
}

void frmBook::showCodes()
{
    const qint64 id = currentRowId();
    QStringList shown;
    if (id > 0) {
        DbError error;
        const QList<BookCodeEntry> codes = CodesOfBook(database(), id, &error);
        for (const BookCodeEntry &entry : codes) {
            QString text = entry.code;
            if (BookCode::isInStore(entry.code))
                text += QStringLiteral("(店内码)");
            if (entry.unchecked)
                text += QStringLiteral("(未校验)");
            shown << text;
        }
        // The failure goes into the list as an entry, which also keeps the list from being empty:
        // otherwise the label would say the book has no codes when they could not be read.
        if (error.isError())
            shown << QStringLiteral("(读不出条码:%1)").arg(error.message);
    }
    // "没有" stands only for a saved book without codes. With no saved row the part after the colon
    // stays blank.
    m_lblCodes->setText(QStringLiteral("本书条码:") + (shown.isEmpty() && id > 0
                                                           ? QStringLiteral("没有")
                                                           : shown.join(QStringLiteral("、"))));
}

// The inherited step comes first, as it makes the selectors show the row. While a book is being
// added or edited, the request for an in-store code outlives the move.
void frmBook::adoPrimaryRS_MoveComplete()
{
    RecordEditorForm::adoPrimaryRS_MoveComplete();
    if (!IsAdding() && !IsEditing()) {
        // Cancel ends the in-store code asked for with the row.
        m_inStoreAsked = false;
        m_txtIsbn->setPlaceholderText(QString());
    }
    showCodes();
    m_levelField->show();
}

// A new book starts with an empty code box and no request, so that nothing typed for the book
// before is saved with it.
void frmBook::endOfAdd()
{
    clearPendingCode();
    m_inStoreAsked = false;
    m_txtIsbn->clear();
    m_txtIsbn->setPlaceholderText(QString());
    showCodes();
}

void frmBook::endOfEdit()
{
    // Kept from the start of the edit, because the hook compares it with the key of every updated
    // row.
    m_editingId = currentRowId();
    endOfAdd();
}

// Only decides what is to be saved and leaves it in m_pending; nothing is written here. On false
// the focus is back in the code box with its text selected, ready to be typed over.
bool frmBook::startOfUpdate()
{
    clearPendingCode();
    const QString text = m_txtIsbn->text();
    // The request counts only while the box is empty; any text in it is checked as a code instead.
    if (m_inStoreAsked && text.trimmed().isEmpty()) {
        m_pending.inStore = true;
        return true;
    }
    const BookCode::Checked checked = BookCode::check(text);
    switch (checked.outcome) {
    case BookCode::Checked::Empty:
        // A book may be saved without a code: m_pending stays empty and the hook writes nothing.
        return true;
    case BookCode::Checked::NotACode:
        ShowMessage(checked.message, Desktop::Information);
        m_txtIsbn->setFocus(Qt::OtherFocusReason);
        m_txtIsbn->selectAll();
        return false;
    case BookCode::Checked::WrongCheckDigit:
        // Most often a digit was mistyped: the code is kept only on an
        // explicit answer, and marked, so that it can be found and corrected.
        if (ShowMessage(checked.message + QStringLiteral("\r\n") +
                            QStringLiteral("仍然把它作为这本书的条码保存吗?保存的条码标记为"
                                           "“未校验”。选“否”回到 ISBN 框改正。"),
                        Desktop::Question | Desktop::YesNo | Desktop::DefaultButton2) !=
            Desktop::Yes) {
            m_txtIsbn->setFocus(Qt::OtherFocusReason);
            m_txtIsbn->selectAll();
            return false;
        }
        // The mark travels with the code to AddBookCode. It shows later as "未校验" beside the code,
        // and cmdLabels_Click() passes over such a code.
        m_pending.unchecked = true;
        break;
    case BookCode::Checked::Valid:
        break;
    }
    // Takes the code as the check returned it, not the raw text of the box.
    m_pending.code = checked.code;
    return true;
}

void frmBook::endOfUpdate()
{
    // A row saved without a change of its own wrote no code with it.
    if (!m_pending.written && (m_pending.inStore || !m_pending.code.isEmpty())) {
        const qint64 id = currentRowId();
        DbConnection *connection = database().connection();
        // Without a connection the transaction is not started and the step counts as failed. The
        // permission is tested inside the transaction, just before the write it covers.
        const bool ok = connection && database().transaction([&](DbError *error) {
            return RequirePermission(*connection, CurrentLoggedInUser(), EditPermission, error) &&
                   writePendingCode(*connection, id, error);
        });
        if (!ok)
            ShowMessage(
                QStringLiteral("书已经保存,但条码没有保存:%1").arg(database().lastError().message),
                Desktop::Information);
    }
    // Cleared whether or not the code was written: the book itself is saved by now, so after a
    // failure the code has to be entered again.
    clearPendingCode();
    m_inStoreAsked = false;
    m_txtIsbn->clear();
    m_txtIsbn->setPlaceholderText(QString());
    showCodes();
}

// Enter in the code box and the scanner both end here. A wrong check digit does not stop the
// search, because a code may be stored with one; the question about it waits for startOfUpdate().
void frmBook::takeCode(const QString &text)
{
    const BookCode::Checked checked = BookCode::check(text);
    if (checked.outcome == BookCode::Checked::Empty)
        return;
    if (checked.outcome == BookCode::Checked::NotACode) {
        ShowMessage(checked.message, Desktop::Information);
        m_txtIsbn->setFocus(Qt::OtherFocusReason);
        m_txtIsbn->selectAll();
        return;
    }
    m_inStoreAsked = false;
    m_txtIsbn->setPlaceholderText(QString());
    if (IsAdding() || IsEditing()) {
        // A code of the book being written, saved (and its check digit
        // answered for) by Update.
        m_txtIsbn->setText(checked.code);
        return;
    }
    DbError error;
    const QList<CodedBook> books = BooksOfCode(database(), checked.code, &error);
    // Comes before the test for an empty list, as a failed read would otherwise look like an
    // unknown code and start a new book.
    if (error.isError()) {
        reportFailure(error);
        return;
    }
    if (books.isEmpty()) {
        // A book the shop does not have yet: a new one, the code filled in.
        cmdAdd_Click();
        // The add may not have begun, so its state is asked first. The code goes in after it
        // because endOfAdd() clears the box.
        if (IsAdding()) {
            m_txtIsbn->setText(checked.code);
            titleBox()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // With a single match no question is asked and index 0 stands.
    qsizetype chosen = 0;
    if (books.size() > 1) {
        // The entries are in the order of books, so the index chosen is also the index into books.
        // Category, price and the unchecked mark help to tell equal titles apart.
        QStringList items;
        for (const CodedBook &book : books)
            items << QStringLiteral("%1 / %2%3%4")
                         .arg(book.category, book.title,
                              book.price ? QStringLiteral(",单价 ") + book.price->toMoneyText()
                                         : QString(),
                              book.unchecked ? QStringLiteral("(条码未校验)") : QString());
        chosen = Desktop::instance().chooseItem(
            QStringLiteral("条码 %1 是下面几本书的,请选择一本:").arg(checked.code),
            QStringLiteral("Vellomar-") + YearTag(), items);
        // No choice made, or an index outside the list, leaves the current row and the code box as
        // they were.
        if (chosen < 0 || chosen >= books.size())
            return;
    }
    if (!goToBook(books[chosen].bookId)) {
        ShowMessage(QStringLiteral("条码 %1 的书已经不在了(可能刚被别人删除)。").arg(checked.code),
                    Desktop::Information);
        return;
    }
    m_txtIsbn->clear();
}

// Makes the book's row current, looking it up by ID because its row number can change with a
// refresh. False means that the book is not among the rows even after reading them again.
bool frmBook::goToBook(qint64 bookId)
{
    const auto find = [&] {
        RecordSet *rs = adoPrimaryRS();
        const int id = rs->fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < rs->recordCount(); ++row) {
            if (rs->valueAt(row, id).toLongLong() == bookId)
                return row;
        }
        return -1;
    };
    int row = find();
    if (row < 0) {
        // A book another counter added since the rows were read.
        cmdRefresh_Click();
        row = find();
    }
    if (row < 0)
        return false;
    // A failed move has already been reported by succeeded(), so the result is still true: the
    // caller would otherwise say that the book is gone.
    if (succeeded(adoPrimaryRS()->moveTo(row)))
        attachGrid();
    return true;
}

void frmBook::cmdInStoreCode_Click()
{
    // True means stop, and the person has been told why: either the book has a code or its codes
    // could not be read. A failed read must not pass for a book without codes.
    const auto hasCodes = [this](qint64 id) {
        DbError error;
        const QList<BookCodeEntry> codes = CodesOfBook(database(), id, &error);
        if (error.isError()) {
            reportFailure(error);
            return true;
        }
        if (codes.isEmpty())
            return false;
        ShowMessage(
            QStringLiteral("这本书已经有条码 %1,店内码只给没有条码的书。").arg(codes.first().code),
            Desktop::Information);
        return true;
    };
    if (IsAdding() || IsEditing()) {
        // The book gets its code when Update saves it, for a new book once
        // it has its ID.
        if (!m_txtIsbn->text().trimmed().isEmpty()) {
            ShowMessage(QStringLiteral("ISBN/条码框里已经有条码。店内码只给没有条码的书:"
                                       "要生成店内码,请先清空这个框。"),
                        Desktop::Information);
            return;
        }
        // Only an edited book is looked up; one being added has no codes stored yet.
        if (IsEditing() && hasCodes(m_editingId))
            return;
        m_inStoreAsked = true;
        m_txtIsbn->setPlaceholderText(QStringLiteral("保存时生成店内码"));
        return;
    }
    const qint64 id = currentRowId();
    // The cheap tests come first, and the codes are read only for a saved row and a person with
    // the permission.
    if (id <= 0 || !HasPermission(EditPermission, database()) || hasCodes(id))
        return;
    DbConnection *connection = database().connection();
    // With no book being written there is no Update to wait for, so the code is made and stored at
    // once in its own transaction, where the permission is asked again.
    const bool ok = connection && database().transaction([&](DbError *error) {
        return RequirePermission(*connection, CurrentLoggedInUser(), EditPermission, error) &&
               GiveInStoreCode(*connection, id, nullptr, error);
    });
    if (!ok)
        reportFailure(database().lastError());
    showCodes();
}

QString frmBook::rowProblem() const
{
    return m_levelField->problem();
}

// Runs with the connection of the save, so the level is written or removed together with the row
// it belongs to.
bool frmBook::afterRowWritten(DbConnection &connection, const RowChange &change, DbError *error)
{
    return m_levelField->write(connection, change, error);
}

void frmBook::usrBookKind_NoDataOpenForm()
{
    // The text in the category box goes along through the session, so that a name not in the list
    // need not be typed again in the category form.
    openWithPendingName<frmBookKind>(&SessionState::PendingBookKindName, m_usrBookKind->text());
}

void frmBook::Command1_Click()
{
    usrBookKind_NoDataOpenForm();
}

void frmBook::cmdLabels_Click()
{
    // A label printer's roll holds a few hundred; more at once is a slip of the keys.
    constexpr int MostLabels = 500;
    const qint64 id = currentRowId();
    if (id <= 0) {
        ShowMessage(QStringLiteral("请先在列表中选中一本已保存的书籍,再打印标签"),
                    Desktop::Information);
        return;
    }
    // The label shows the book as saved, with the price the sale will take.
    DbError error;
    const QString condition = QStringLiteral("ID=?");
    auto stored = [&](const char *column) {
        return LookupField(database(), QString::fromUtf8(column), QStringLiteral("tblBook"),
                           condition, {id}, &error);
    };
    const QString title = stored("书籍名称");
    // A stored price that does not parse leaves this empty, and the label is then made without a
    // price.
    const std::optional<Currency> price = Currency::parse(stored("书籍单价"));
    const int stock = stored("书籍数量").toInt();
    const QList<BookCodeEntry> codes = CodesOfBook(database(), id, &error);
    if (error.isError()) {
        ShowMessage(QStringLiteral("无法读取这本书的条码:") + error.message, Desktop::Information);
        return;
    }
    QString code;
    // The first code with a correct check digit is printed: with an unchecked code first and a
    // checked one second, the second is taken.
    for (const BookCodeEntry &entry : codes) {
        if (!entry.unchecked) {
            code = entry.code;
            break;
        }
    }
    // Two cases end here, no codes at all or only unchecked ones, and each has its own message.
    if (code.isEmpty()) {
        ShowMessage(
            codes.isEmpty()
                ? QStringLiteral("《%1》还没有条码:请先输入它的 ISBN 或生成店内码,再打印标签")
                      .arg(title)
                : QStringLiteral("《%1》的条码校验位不正确,不能印成标签:请输入正确的 ISBN "
                                 "或生成店内码")
                      .arg(title),
            Desktop::Information);
        return;
    }
    // The number offered is the stock kept within 1 to 500: a stock of 0 offers 1, 30 offers 30
    // and 1200 offers 500.
    const QString typed =
        Desktop::instance()
            .inputBox(
                QStringLiteral("打印几张《%1》的标签?(1 到 %2 张)").arg(title).arg(MostLabels),
                QStringLiteral("Vellomar-") + YearTag(),
                QString::number(qBound(1, stock, MostLabels)))
            .trimmed();
    // An empty answer ends the printing without a message.
    if (typed.isEmpty())
        return;
    bool ok = false;
    const int copies = typed.toInt(&ok);
    // toInt refuses text such as "2.5" or "ten"; 0 and 501 parse but lie outside the range.
    if (!ok || copies < 1 || copies > MostLabels) {
        ShowMessage(QStringLiteral("标签张数必须是 1 到 %1 之间的整数").arg(MostLabels),
                    Desktop::Information);
        return;
    }
    const BarcodeLabel label{code, title,
                             price ? QStringLiteral("¥") + price->toMoneyText() : QString()};
    // The list holds the same label once per copy, so its length is the number to print.
    PreviewBarcodeLabels(QStringLiteral("书籍标签 《%1》").arg(title),
                         QList<BarcodeLabel>(copies, label));
}
