#include "frmBookKind.h"

#include "Session.h"

#include <QLineEdit>

frmBookKind::frmBookKind(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("tblBookKind"),
                       QStringLiteral("select ID,书籍类别名称 from tblBookKind Order by ID"),
                       SaveStep::SaveAll, db, parent)
{
    m_name = addTextField(1, QStringLiteral("书籍类别名称"), TwipsRect(1800, 405, 3375, 300), true);
    addTextField(0, QStringLiteral("ID"), TwipsRect(1800, 405, 1095, 300))->hide();
    setGridPlace(840, 2535);
    addLabel(0, QStringLiteral("标签前有*的项目为必添项"), 120, 90);
    addLabel(1, QStringLiteral("*书籍类别名称:"), 120, 450);
    setDesignSize(6000, 4305);
}

void frmBookKind::afterOpen()
{
    prefillName();
}

void frmBookKind::endOfAdd()
{
    prefillName();
}

void frmBookKind::endOfEdit()
{
    prefillName();
}

void frmBookKind::prefillName()
{
    // Only blanks are trimmed: a name of other white space counts as typed.
    const QString text = m_name->text();
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    const QString &pending = Session().PendingBookKindName;
    if (start == end && !pending.isEmpty())
        m_name->setText(pending);
}
