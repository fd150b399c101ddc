#pragma once

#include "BookCodes.h"

#include <QList>
#include <QString>

#include <optional>

class clsCurrentDb;
class frmBookSell;

// A scan at the counter, wherever the focus is on 售书: a member's card
// chooses the member; a book's code chooses its category and book with a
// quantity of 1, or one copy more when the screen shows that book already,
// and the focus goes to the quantity. Another book shown with its quantity
// goes into the basket first. A code on several books asks which one;
// a code the shop does not know is told and changes nothing.
void ApplySaleScan(frmBookSell &form, clsCurrentDb &db, const QString &code);

// A scanned code as the messages name it: as the shop keeps it, or as
// scanned when it is no code.
QString ScannedCodeText(const QString &code);

// The book a scanned code stands for: the one book of the code, or the one
// the clerk chooses when it stands on several (asked with question, which
// names the code). Nothing, after telling why, when no book has the code, the
// clerk cancels or the database fails.
std::optional<CodedBook> ScannedBook(clsCurrentDb &db, const QString &code,
                                     const QString &question);
