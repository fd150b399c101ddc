#include "NumberBox.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void MakeNumberBox(QLineEdit *box, NumberKind kind)
{
    // Ten digits hold every stock the column takes (2 147 483 647). A minus
    // and a decimal comma may be typed: the save says why they cannot be
    // stored, where dropping them would store another number (-1 as 1,
    // 12,5 as 125).
    static const QRegularExpression whole(QStringLiteral("-?[0-9０-９]{0,10}"));
    static const QRegularExpression money(
        QStringLiteral("-?[0-9０-９]{0,14}([.,．][0-9０-９]{0,4})?"));
    box->setValidator(
        new QRegularExpressionValidator(kind == NumberKind::Whole ? whole : money, box));
}
