/*
 * Turns a code scanned at the sale screen into a member or a book in the form's boxes.
 * ApplySaleScan tries the code as a member's card first, and otherwise lets ScannedBook find the
 * book, asking the clerk when several share the code. It then drives the form through its own
 * boxes and click handlers, so a scan takes the same path as input by hand. Problems are told
 * where they are found, and the callers just stop on an empty result.
 */
#include "SaleScan.h"

#include "BookCode.h"
#include "BookCodes.h"
#include "Currency.h"
#include "Desktop.h"
#include "LookupField.h"
#include "MemberCard.h"
#include "Messages.h"
#include "SaleAmount.h"
#include "clsCurrentDb.h"
#include "frmBookSell.h"
#include "usrCombo.h"

#include <QLineEdit>

namespace {

// How a book of a shared code is named in the choice: enough to tell
// editions and old stock apart.
QString choiceText(clsCurrentDb &db, const CodedBook &book)
{
    DbError error;
    const QString condition = QStringLiteral("ID=?");
    const QString price = LookupField(db, QStringLiteral("书籍单价"), QStringLiteral("tblBook"),
                                      condition, {book.bookId}, &error);
    const QString stock = LookupField(db, QStringLiteral("书籍数量"), QStringLiteral("tblBook"),
                                      condition, {book.bookId}, &error);
    // A price that does not parse as money is shown as it was read.
    const std::optional<Currency> money = Currency::parse(price);
    return QStringLiteral("%1《%2》  单价 %3  库存 %4")
        .arg(book.category, book.title, money ? money->toMoneyText() : price, stock);
}

void chooseMember(frmBookSell &form, clsCurrentDb &db, qint64 member, const QString &code)
{
    DbError error;
    const QString name = LookupField(db, QStringLiteral("会员名称"), QStringLiteral("tblMember"),
                                     QStringLiteral("ID=?"), {member}, &error);
    // Tested before the empty name, as a failed look-up would otherwise be told as a card without
    // a member.
    if (error.isError()) {
        ShowMessage(QStringLiteral("无法读取会员卡 %1 的会员:").arg(code) + error.message,
                    Desktop::Information);
        return;
    }
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("没有会员卡条码为 %1 的会员(会员号 %2)").arg(code).arg(member),
                    Desktop::Information);
        return;
    }
    // The box must hold the name before its handler is called.
    form.usrMember()->setText(name);
    form.usrMember_Click();
}

} // namespace

QString ScannedCodeText(const QString &code)
{
    const BookCode::Checked checked = BookCode::check(code);
    return checked.usable() ? checked.code : code;
}

std::optional<CodedBook> ScannedBook(clsCurrentDb &db, const QString &code, const QString &question)
{
    DbError error;
    // The code goes in as scanned; the tidied form from ScannedCodeText is for the messages.
    const QList<CodedBook> books = BooksOfCode(db, code, &error);
    if (error.isError()) {
        ShowMessage(QStringLiteral("无法查找条码 %1 的书籍:").arg(ScannedCodeText(code)) +
                        error.message,
                    Desktop::Information);
        return std::nullopt;
    }
    if (books.isEmpty()) {
        ShowMessage(QStringLiteral("库里没有条码为 %1 的书籍").arg(ScannedCodeText(code)),
                    Desktop::Information);
        return std::nullopt;
    }
    if (books.size() == 1)
        return books.front();
    // The texts are built in the order of books, so the index chosen here is also the index into
    // that list.
    QStringList items;
    for (const CodedBook &book : books)
        items << choiceText(db, book);
    // The question needs two place markers: the lower-numbered one takes the code, the next one
    // the number of books.
    const int chosen =
        Desktop::instance().chooseItem(question.arg(ScannedCodeText(code)).arg(books.size()),
                                       QStringLiteral("Vellomar-") + YearTag(), items);
    // An index outside the list counts as no choice, and the caller changes nothing.
    if (chosen < 0 || chosen >= books.size())
        return std::nullopt;
    return books.at(chosen);
}

void ApplySaleScan(frmBookSell &form, clsCurrentDb &db, const QString &code)
{
    // A card code ends the scan here even when its member cannot be found or read; it is not tried
    // as a book afterwards. A code that is not usable, or is no card, goes on to the book look-up.
    if (const BookCode::Checked checked = BookCode::check(code); checked.usable()) {
        if (const std::optional<qint64> member = MemberOfCardCode(checked.code)) {
            chooseMember(form, db, *member, checked.code);
            return;
        }
    }
    const std::optional<CodedBook> book =
        ScannedBook(db, code, QStringLiteral("条码 %1 在 %2 本书籍上,请选择要卖的那一本:"));
    if (!book)
        return;
    QLineEdit *quantity = form.quantityBox();
    // Read before a box is changed, since it decides between one copy more and a new book.
    const std::optional<int> before = ParseQuantity(quantity->text());
    // Category and title must both match, as one title can stand in two categories. A shown
    // quantity of 2 becomes 3; with an empty box or 0 the other branch runs, adds nothing to the
    // basket and sets 1.
    if (form.usrBookKind()->text() == book->category && form.UsrBookName()->text() == book->title &&
        before && *before > 0) {
        // The same book again: one copy more.
        quantity->setText(QString::number(*before + 1));
    } else {
        // The book in the boxes with its quantity goes into the basket first,
        // so that scanning the books one after the other sells them all; one
        // that cannot go in has been told, and the boxes stay as they are.
        if (before && *before > 0 && !form.UsrBookName()->text().trimmed().isEmpty() &&
            !form.cmdAdd_Click())
            return;
        // Category first, then title, each followed by its handler. The quantity comes after both,
        // so it ends as 1 whatever the handlers do to that box.
        form.usrBookKind()->setText(book->category);
        form.usrBookKind_Click();
        form.UsrBookName()->setText(book->title);
        form.UsrBookName_Click();
        quantity->setText(QStringLiteral("1"));
    }
    quantity->setFocus(Qt::OtherFocusReason);
    // With the number selected, typing 5 over a 1 gives 5 and not 15.
    quantity->selectAll();
}
